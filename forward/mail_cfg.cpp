/*
 * Dialog that edits the SMTP settings held in smtpcfg and tests a connection with them. FormShow
 * copies smtpcfg into the fields. "Zapisz i zamknij" runs checkSmtpSettings on the fields, writes
 * them back, drops a certificate pin that no longer matches the host and port, and saves. The test
 * builds an SmtpServerSettings from the fields as they stand, saved or not, and runs it on the
 * dialog's own SmtpClient. Each finished request comes back through SslSmtpClientRequestDone,
 * which reports success after QUIT, or a failure on any error. On failure, a certificate that
 * could not be verified can be trusted at once, and the test then runs again.
 */
#include "forward/mail_cfg.h"

#include "forward/SmtpCertificate.h"
#include "forward/SmtpClient.h"
#include "storage/ConfigTable.h"
#include "storage/fvar.h"
#include "uikit/GuardedAction.h"
#include "uikit/MojDBox.h"
#include "uikit/ScreenPlacement.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("Tarnvel - konfiguracja skrzynki email");
const QString kErrorCaption = QStringLiteral("Błąd");
const QString kTestFailed = QStringLiteral("Test się nie powiódł\r\n");
const QString kTestPassed = QStringLiteral("Test połączenia przebiegł prawidłowo.");
const QString kTestPassedCaption = QStringLiteral("Sukces!");
const QString kConfirmCaption = QStringLiteral("Potwierdzenie");
const QString kSenderHint = QStringLiteral("Author's EMail");

// The empty last entry makes the joined header end with a line break, so the forwarded body starts
// on a new line.
const QStringList kDefaultBodyHeader{
    QStringLiteral("Przekazana wiadomość z systemu eDoręczeń"),
    QStringLiteral("Od: <nadawca>"),
    QStringLiteral("Do: <skrzynka>"),
    QStringLiteral("Temat: <temat>"),
    QStringLiteral("Data utworzenia: <data wplyw>"),
    QStringLiteral("Data doręczenia: <data dor>"),
    QStringLiteral("--- poniżej treść wiadomości ---"),
    QString(),
};

const QStringList kMarkersHelp{
    QStringLiteral("W polach \"Temat\" oraz \"Nagłówek wiadomości\" dozwolone są następujące "),
    QStringLiteral("znaczniki:"),
    QStringLiteral("<temat> - temat oryginalnej wiadomości,"),
    QStringLiteral("<nadawca> - nadawca oryginalnej wiadomości,"),
    QStringLiteral("<skrzynka> - nazwa skrzynki odbiorcy,"),
    QStringLiteral("<data wplyw> - data wpływu oryginalnej wiadomości,"),
    QStringLiteral("<data dor> - data doręczenia oryginalnej wiadomości,"),
};

// The order must match the values of SmtpAuth, because the combo box index is stored as the auth
// type. The same holds for kTlsItems and SmtpTls.
const QStringList kAuthItems{
    QStringLiteral("None"),       QStringLiteral("Plain"),    QStringLiteral("Login"),
    QStringLiteral("CramMD5"),    QStringLiteral("CramSHA1"), QStringLiteral("NTLM"),
    QStringLiteral("AutoSelect"), QStringLiteral("XOAuth2"),  QStringLiteral("OAuthBearer"),
};

const QStringList kTlsItems{
    QStringLiteral("None"),
    QStringLiteral("Implicit (TLS Connection)"),
    QStringLiteral("Explicit (STARTTLS)"),
};

// A test waits no longer than this for the server; a real submission has its own, longer
// time-outs.
constexpr SmtpTimeouts kTestTimeouts{15 * 1000, 30 * 1000, 30 * 1000};

// Creates the label as buddy of the control and returns it through label for the caller to place.
// The control's accessible name is the label text without & and colon, so "SMTP &Host:" gives
// "SMTP Host". The cast is correct only when the control passed was created as a Control.
template <typename Control> Control *labelled(QWidget *control, const QString &text, QLabel **label)
{
    *label = new QLabel(text);
    (*label)->setBuddy(control);
    control->setAccessibleName(QString(text).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
    return static_cast<Control *>(control);
}

// The memo shows lines; the stored template joins them with CR LF.
QString memoFromTemplate(const QString &text)
{
    // For example, "a\r\nb" shows as the two lines "a" and "b".
    return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString templateFromMemo(const QString &text)
{
    // Each line break from the memo is turned back into CR LF for storage.
    return QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

} // namespace

bool asktrustsmtpcertificate(const SmtpPeerCertificate &certificate)
{
    // "No" is the default button; only "Yes" pins the certificate, and only then is true returned.
    if (MojDBox(smtpCertificateQuestion(certificate), kConfirmCaption, mtWarning, mbYes | mbNo,
                mbNo) != mrYes)
        return false;
    // The pin goes into smtpcfg first and is then persisted right away, apart from "Zapisz i
    // zamknij" or "Anuluj".
    pinSmtpCertificate(smtpcfg, certificate);
    savesmtpcertpin();
    return true;
}

Tfm_mailcfg::Tfm_mailcfg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fm_mailcfg"));
    auto *top = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    QLabel *label = nullptr;
    // label is captured by reference, so place uses whichever label the latest labelled() call
    // set; it must be called right after that call.
    auto place = [&](int row, int column, QWidget *control) {
        grid->addWidget(label, row, column);
        grid->addWidget(control, row, column + 1);
    };

    HostEdit = labelled<QLineEdit>(new QLineEdit, QStringLiteral("SMTP &Host:"), &label);
    HostEdit->setToolTip(QStringLiteral("Mail server hostname or IP address"));
    HostEdit->setMinimumWidth(220);
    place(0, 0, HostEdit);
    PortEdit = labelled<QLineEdit>(new QLineEdit, QStringLiteral("&Port:"), &label);
    PortEdit->setToolTip(QStringLiteral("Mail server port (should be smtp)"));
    // The validator accepts digits only, including an empty field; the text becomes a number later
    // through smtpPortNumber.
    PortEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), PortEdit));
    place(0, 2, PortEdit);
    UsernameEdit = labelled<QLineEdit>(new QLineEdit, QStringLiteral("&Login:"), &label);
    place(1, 0, UsernameEdit);
    PasswordEdit = labelled<QLineEdit>(new QLineEdit, QStringLiteral("H&asło:"), &label);
    PasswordEdit->setEchoMode(QLineEdit::Password);
    // The mask character is the style's choice otherwise; users know the dot.
    PasswordEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 8226"));
    place(1, 2, PasswordEdit);
    AuthComboBox = labelled<QComboBox>(new QComboBox, QStringLiteral("A&uthentication:"), &label);
    AuthComboBox->addItems(kAuthItems);
    place(2, 0, AuthComboBox);
    SmtpSslModeCombobox = labelled<QComboBox>(new QComboBox, QStringLiteral("SSL-T&ype:"), &label);
    SmtpSslModeCombobox->addItems(kTlsItems);
    place(2, 2, SmtpSslModeCombobox);
    top->addLayout(grid);

    BtnTestConnection = new QPushButton(QStringLiteral("&Testuj połączenie"));
    top->addWidget(BtnTestConnection, 0, Qt::AlignLeft);

    auto *sender = new QFormLayout;
    FromEdit = labelled<QLineEdit>(new QLineEdit, QStringLiteral("&Nadawca (email):"), &label);
    FromEdit->setToolTip(kSenderHint);
    sender->addRow(label, FromEdit);
    FromDscEdit = labelled<QLineEdit>(new QLineEdit, QStringLiteral("Nadawca (na&zwa):"), &label);
    FromDscEdit->setToolTip(kSenderHint);
    sender->addRow(label, FromDscEdit);
    SubjectEdit = labelled<QLineEdit>(new QLineEdit, QStringLiteral("T&emat:"), &label);
    SubjectEdit->setToolTip(QStringLiteral("Message subject"));
    sender->addRow(label, SubjectEdit);
    top->addLayout(sender);

    BodyHeaderMemo = labelled<QPlainTextEdit>(new QPlainTextEdit,
                                              QStringLiteral("Nagłówek &wiadomości:"), &label);
    BodyHeaderMemo->setTabChangesFocus(true);
    BodyHeaderMemo->setMinimumHeight(140);
    top->addWidget(label);
    top->addWidget(BodyHeaderMemo);

    Memo2 = new QPlainTextEdit;
    Memo2->setReadOnly(true);
    Memo2->setTabChangesFocus(true);
    Memo2->setFrameShape(QFrame::NoFrame);
    Memo2->setPlainText(kMarkersHelp.join(QLatin1Char('\n')));
    // Tall enough for every help line plus one spare line and 8 px.
    Memo2->setFixedHeight(Memo2->fontMetrics().lineSpacing() * (int(kMarkersHelp.size()) + 1) + 8);
    Memo2->setAccessibleName(QStringLiteral("Znaczniki w temacie i nagłówku wiadomości"));
    top->addWidget(Memo2);

    auto *buttons = new QHBoxLayout;
    Button4 = new QPushButton(QStringLiteral("Wy&czyść dane formularza"));
    Button5 = new QPushButton(QStringLiteral("Anulu&j"));
    Button6 = new QPushButton(QStringLiteral("Zapi&sz i zamknij"));
    buttons->addWidget(Button4);
    buttons->addStretch();
    buttons->addWidget(Button5);
    buttons->addWidget(Button6);
    top->addLayout(buttons);
    for (QPushButton *b : {BtnTestConnection, Button4, Button5, Button6})
        b->setAutoDefault(false);

    connect(BtnTestConnection, &QPushButton::clicked, this,
            guarded([this] { BtnTestConnectionClick(); }));
    connect(Button4, &QPushButton::clicked, this, guarded([this] { Button4Click(); }));
    connect(Button5, &QPushButton::clicked, this, guarded([this] { Button5Click(); }));
    connect(Button6, &QPushButton::clicked, this, guarded([this] { Button6Click(); }));

    SslSmtpClient = new SmtpClient(this);
    SslSmtpClient->setTimeouts(kTestTimeouts);
    connect(SslSmtpClient, &SmtpClient::requestDone, this,
            guarded([this](SmtpRequest request, int error) {
                SslSmtpClientRequestDone(SslSmtpClient, request, error);
            }));

    // The dialog takes the size its layout asks for and cannot be resized by the user.
    top->setSizeConstraint(QLayout::SetFixedSize);
    setWindowTitle(kCaption);
}

Tfm_mailcfg::~Tfm_mailcfg()
{
    // A test still running ends with the dialog, without reporting to it.
    SslSmtpClient->disconnect(this);
    // Ends any test still running; the handler is disconnected first, so the dialog hears nothing
    // more from it.
    SslSmtpClient->abort();
}

void Tfm_mailcfg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void Tfm_mailcfg::FormShow()
{
    setWindowTitle(kCaption);
    centreOnScreen(this, ScreenArea::Monitor);
    QPalette palette = Memo2->palette();
    // The help memo takes the window colour, so it reads as text rather than as an input field.
    palette.setColor(QPalette::Base, this->palette().color(QPalette::Window));
    Memo2->setPalette(palette);

    HostEdit->setText(smtpcfg.host);
    PortEdit->setText(QString::number(smtpcfg.port));
    UsernameEdit->setText(smtpcfg.username);
    PasswordEdit->setText(smtpcfg.pass);
    AuthComboBox->setCurrentIndex(smtpcfg.authtype);
    SmtpSslModeCombobox->setCurrentIndex(smtpcfg.ssltype);
    FromEdit->setText(smtpcfg.from);
    FromDscEdit->setText(smtpcfg.fromdsc);
    SubjectEdit->setText(smtpcfg.subject);
    BodyHeaderMemo->setPlainText(memoFromTemplate(smtpcfg.bodyheader));
}

QWidget *Tfm_mailcfg::fieldWidget(SmtpSettingsField field) const
{
    switch (field) {
    case SmtpSettingsField::None:
        return nullptr;
    case SmtpSettingsField::Host:
        return HostEdit;
    case SmtpSettingsField::Port:
        return PortEdit;
    case SmtpSettingsField::From:
        return FromEdit;
    case SmtpSettingsField::Subject:
        return SubjectEdit;
    case SmtpSettingsField::Username:
        return UsernameEdit;
    case SmtpSettingsField::Password:
        return PasswordEdit;
    case SmtpSettingsField::Auth:
        return AuthComboBox;
    case SmtpSettingsField::Tls:
        return SmtpSslModeCombobox;
    }
    // Reached only for a value outside the enumerators. Like None, it moves no focus.
    return nullptr;
}

SmtpSettingsForm Tfm_mailcfg::form() const
{
    SmtpSettingsForm f;
    f.host = HostEdit->text();
    f.port = PortEdit->text();
    f.from = FromEdit->text();
    f.subject = SubjectEdit->text();
    f.username = UsernameEdit->text();
    f.password = PasswordEdit->text();
    f.authType = AuthComboBox->currentIndex();
    f.tlsType = SmtpSslModeCombobox->currentIndex();
    return f;
}

void Tfm_mailcfg::Button4Click()
{
    HostEdit->clear();
    // smtpPortNumber turns "0" into 0, so the user has to type a real port.
    PortEdit->setText(QStringLiteral("0"));
    FromEdit->clear();
    FromDscEdit->clear();
    // The same default a new configuration file gets.
    SubjectEdit->setText(
        findSetting(smtpSettings(), QStringLiteral("subject"))->defaultValue.value_or(QString()));
    UsernameEdit->clear();
    PasswordEdit->clear();
    // Authentication goes back to AutoSelect (index 6) and the TLS list to no selection (-1).
    AuthComboBox->setCurrentIndex(int(SmtpAuth::AutoSelect));
    SmtpSslModeCombobox->setCurrentIndex(-1);
    BodyHeaderMemo->setPlainText(kDefaultBodyHeader.join(QLatin1Char('\n')));
}

void Tfm_mailcfg::Button5Click()
{
    reject();
}

void Tfm_mailcfg::Button6Click()
{
    const SmtpSettingsForm f = form();
    const SmtpSettingsCheck check = checkSmtpSettings(f);
    if (check.field != SmtpSettingsField::None) {
        // The first failing check is shown, and focus then moves to the field it names.
        MojDBox(check.text, kErrorCaption, mtError, mbOK, mbOK);
        if (QWidget *w = fieldWidget(check.field))
            w->setFocus(Qt::OtherFocusReason);
        return;
    }
    smtpcfg.host = f.host;
    smtpcfg.port = smtpPortNumber(f.port);
    smtpcfg.from = f.from;
    smtpcfg.fromdsc = FromDscEdit->text();
    smtpcfg.subject = f.subject;
    smtpcfg.username = f.username;
    smtpcfg.pass = f.password;
    smtpcfg.authtype = f.authType;
    smtpcfg.ssltype = f.tlsType;
    // The memo's line breaks go back to CR LF before storing.
    smtpcfg.bodyheader = templateFromMemo(BodyHeaderMemo->toPlainText());
    // A certificate was trusted for one server: another host or port starts without it.
    forgetStaleSmtpPin(smtpcfg);
    savesmtpcfg();
    accept();
}

void Tfm_mailcfg::BtnTestConnectionClick()
{
    connectiontest();
}

void Tfm_mailcfg::connectiontest()
{
    // The greeting count starts again for each test.
    FEhloCount = 0;
    SmtpServerSettings server;
    server.host = HostEdit->text();
    // Not checked before a test: a port that is no port (0) fails as a connection would.
    server.port = smtpPortNumber(PortEdit->text());
    server.authType = AuthComboBox->currentIndex();
    server.tlsType = SmtpSslModeCombobox->currentIndex();
    m_testTls = server.tlsType;
    server.username = UsernameEdit->text();
    server.password = PasswordEdit->text();
    // Looked up for the host and port as typed, so a pin saved for another server does not apply.
    server.pinnedSha256 = smtpPinnedFingerprint(smtpcfg, server.host, server.port);

    // Both flags are set around the abort because an abort can report requests before it returns.
    // m_aborting makes the handler return at once, and teststarted false keeps a QUIT from
    // counting as a pass.
    teststarted = false;
    if (SslSmtpClient->isRunning()) {
        m_aborting = true;
        SslSmtpClient->abort();
        m_aborting = false;
    }
    teststarted = true;
    // Stays disabled until testEnded, which runs on both success and failure.
    BtnTestConnection->setEnabled(false);
    SslSmtpClient->testConnection(server);
}

void Tfm_mailcfg::SslSmtpClientRequestDone(QObject *Sender, SmtpRequest RqType, int Error)
{
    Q_UNUSED(Sender);
    // Anything reported while a previous test is being aborted is ignored.
    if (m_aborting)
        return;
    if (Error != 0) {
        // The button is enabled again at once; only the message box is deferred. testFailed reads
        // the certificate and the error text from the client afterwards.
        testEnded();
        // Shown once the client has finished with the request: a box waits in its own loop.
        QTimer::singleShot(0, this, [this] { testFailed(); });
        return;
    }
    // The client issues the next request itself, in the order the test needs; the dialog
    // keeps count of the greetings and reports the end.
    switch (RqType) {
    case SmtpRequest::Ehlo:
        // Greetings are counted only when STARTTLS is chosen, since only that mode greets the
        // server more than once.
        if (m_testTls == int(SmtpTls::Explicit))
            ++FEhloCount;
        return;
    case SmtpRequest::Quit:
        // A QUIT after the test has ended or was replaced reports nothing.
        if (!teststarted)
            return;
        testEnded();
        QTimer::singleShot(
            0, this, [] { MojDBox(kTestPassed, kTestPassedCaption, mtInformation, mbOK, mbOK); });
        return;
    default:
        return;
    }
}

void Tfm_mailcfg::testFailed()
{
    // A certificate that could not be verified is put to the user; trusted, the test runs
    // again and now reaches the server's login.
    const SmtpPeerCertificate certificate = SslSmtpClient->untrustedCertificate();
    // The retry reads the pin just saved to smtpcfg through smtpPinnedFingerprint. The second run
    // therefore gets past the certificate.
    if (!certificate.isNull() && asktrustsmtpcertificate(certificate)) {
        connectiontest();
        return;
    }
    // The fixed "test failed" line comes first, then the client's own error text.
    MojDBox(kTestFailed + SslSmtpClient->lastErrorText(), kErrorCaption, mtError, mbOK, mbOK);
}

void Tfm_mailcfg::testEnded()
{
    // Ends the test in the dialog's state, so a late QUIT is ignored and the button can start a
    // new test.
    teststarted = false;
    BtnTestConnection->setEnabled(true);
}
