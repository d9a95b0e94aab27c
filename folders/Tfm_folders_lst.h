#pragma once
// The target-folder chooser of a bulk move. It lists the names it is given; chosenFolder()
// is the name chosen, empty unless a folder was chosen: a double click or Enter chooses,
// Escape and the close box do not.

#include <QDialog>
#include <QString>
#include <QStringList>

class QTableWidget;

class Tfm_folders_lst : public QDialog
{
public:
    explicit Tfm_folders_lst(const QStringList &names, QWidget *parent = nullptr);

    // The name in the row is chosen and the dialog closes.
    void sg1DblClick(int row);
    QString chosenFolder() const { return m_chosen; }

    QTableWidget *sg1 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitToNames();

    QString m_chosen;
};
