#pragma once
// The SMTP settings dialog: server, credentials, authentication, TLS mode, sender and the two
// templates of forwarded messages. It checks the input before saving and can test the
// connection with the values as typed, saved or not. Opened modally by the main window.

#include "forward/SmtpSettingsRules.h"
#include "forward/SmtpTypes.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class SmtpClient;

struct SmtpPeerCertificate;

// Asks whether to trust a server certificate that could not be verified ("Nie" is the
// default). "Tak" keeps its fingerprint for its host and port with the SMTP settings, in
// memory and in config.bin, and answers true.
bool asktrustsmtpcertificate(const SmtpPeerCertificate &certificate);

class Tfm_mailcfg : public QDialog
{
public:
    explicit Tfm_mailcfg(QWidget *parent = nullptr);
    ~Tfm_mailcfg() override;

    void FormShow();
    void Button4Click(); // "Wyczyść dane formularza"
    void Button5Click(); // "Anuluj"
    void Button6Click(); // "Zapisz i zamknij"
    void BtnTestConnectionClick();
    void connectiontest();
    void SslSmtpClientRequestDone(QObject *Sender, SmtpRequest RqType, int Error);

    QWidget *fieldWidget(SmtpSettingsField field) const;

    QLineEdit *HostEdit = nullptr;
    QLineEdit *PortEdit = nullptr;
    QLineEdit *UsernameEdit = nullptr;
    QLineEdit *PasswordEdit = nullptr;
    QComboBox *AuthComboBox = nullptr;
    QComboBox *SmtpSslModeCombobox = nullptr;
    QPushButton *BtnTestConnection = nullptr;
    QLineEdit *FromEdit = nullptr;
    QLineEdit *FromDscEdit = nullptr;
    QLineEdit *SubjectEdit = nullptr;
    QPlainTextEdit *BodyHeaderMemo = nullptr;
    QPlainTextEdit *Memo2 = nullptr; // the template markers, read only
    QPushButton *Button4 = nullptr;
    QPushButton *Button5 = nullptr;
    QPushButton *Button6 = nullptr;
    SmtpClient *SslSmtpClient = nullptr;

    int FEhloCount = 0;
    bool teststarted = false;

protected:
    void showEvent(QShowEvent *event) override;

private:
    SmtpSettingsForm form() const;
    void testEnded();
    void testFailed();

    // Set while an earlier session is aborted, so its end is not shown as this test's.
    bool m_aborting = false;
    int m_testTls = -1; // the running test's mode, whatever the list shows meanwhile
};
