#pragma once
// The address book. It manages the contacts when opened from the main window (mode 0,
// modeless) and also picks one for the recipients dialog (mode 1 or 2, modal, set with
// setPickMode): a pick appends the contact to picked() and closes the book.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

class Tfm_contacts : public QDialog
{
public:
    explicit Tfm_contacts(QWidget *parent = nullptr);

    void FormShow();
    void refreshsg();
    void BitBtn1Click(); // "Zapisz" / "Dodaj"
    void BitBtn2Click(); // "Anuluj"
    void BitBtn3Click(); // "Nowy"
    void BitBtn4Click(); // "Usuń"
    void BitBtn5Click(); // "Edytuj"
    void BitBtn6Click(); // "Wybierz kontakt"
    void sg1DblClick();
    void addcontacttovar();

    // Picking for the recipients dialog: mode 1 (To) or 2 (Cc), with the field's text so far.
    void setPickMode(int mode, const QString &picked);
    int mode() const { return m_mode; }
    // The field's text with the picked contact appended.
    QString picked() const { return m_picked; }

    int editmode = 0; // 0 none, 1 adding, 2 editing

    QTableWidget *sg1 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QPushButton *BitBtn5 = nullptr;
    QPushButton *BitBtn4 = nullptr;
    QPushButton *BitBtn6 = nullptr;
    QWidget *Panel1 = nullptr;
    QLineEdit *led1 = nullptr;
    QLineEdit *led2 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString cell(int column) const; // of the selected row
    bool selectedId(qint64 *id) const;

    // The contact "Edytuj" loaded: the save goes there even if the selection moves meanwhile.
    qint64 m_editId = 0;
    int m_mode = 0;
    QString m_picked;
};
