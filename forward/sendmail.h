#pragma once
// The recipients dialog of a forward. The workflow shows it modeless and waits for decided():
// "Wyślij" with valid lists decides Send, closing it before that decides Closed. It stays
// open during the run, which writes its progress to the status bar and closes it at the end.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class Tfm_contacts;

class Tfm_sendmail : public QDialog
{
    Q_OBJECT
public:
    enum class Decision { Waiting, Send, Closed };

    explicit Tfm_sendmail(QWidget *parent = nullptr);

    // Once decided, the decision stays: a close after "Wyślij" is the run's end, not a cancel.
    Decision decision() const { return m_decision; }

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

Q_SIGNALS:
    void decided();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void pick(int mode, QLineEdit *edit);
    void decide(Decision decision);

    bool m_placed = false;
    Decision m_decision = Decision::Waiting;
};
