#pragma once
// The recipients dialog of a forward. The workflow shows it modeless with sendmail_result at
// 0 and waits: "Wyślij" with valid lists sets 1, closing it before that sets 2. It stays open
// during the run, which writes its progress to the status bar and closes it at the end.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class Tfm_contacts;

class Tfm_sendmail : public QDialog
{
public:
    explicit Tfm_sendmail(QWidget *parent = nullptr);

    // Fills To and Cc with the default recipients of mailbox mboxIdx of skrzynki.
    void loaddefaults(int mboxIdx);
    void setstatus(const QString &text); // the status bar's one panel

    void FormShow();
    void BitBtn1Click(); // pick for To
    void BitBtn2Click(); // pick for Cc
    void BitBtn3Click(); // empty To
    void BitBtn4Click(); // empty Cc
    void BitBtn5Click(); // "Wyślij"
    void FormClose();

    QLabel *Label1 = nullptr;
    QLineEdit *emailtoedit = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *cctoedit = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn4 = nullptr;
    QPushButton *BitBtn5 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *StatusPanel = nullptr;
    Tfm_contacts *contacts = nullptr; // the one address book used for every pick

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void pick(int mode, QLineEdit *edit);

    bool m_placed = false;
};
