#pragma once
// The target-folder chooser of a bulk move. It lists folders_list and hands back the chosen
// name in target_folder, which it leaves untouched unless a folder is chosen: a double click
// or Enter chooses, Escape and the close box do not. Openers clear target_folder first.

#include <QDialog>

class QTableWidget;

class Tfm_folders_lst : public QDialog
{
public:
    explicit Tfm_folders_lst(QWidget *parent = nullptr);

    // The name in the row goes to target_folder and the dialog closes.
    void sg1DblClick(int row);

    QTableWidget *sg1 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitToNames();
};
