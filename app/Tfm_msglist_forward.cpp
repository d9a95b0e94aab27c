// The main window's forwarding to e-mail: the received messages chosen in the list are
// exported with their attachments, made into e-mails from the templates, submitted one after
// the other over SMTP and logged. A forwarded e-mail carries an official letter: only a
// message exported whole is sent, and only the server's acceptance of the data counts as
// sent.

#include "app/Tfm_msglist.h"
#include "browse/MessageListController.h"
#include "browse/MessageListModel.h"
#include "browse/MessageView.h"
#include "browse/PrivateFiles.h"
#include "forward/ForwardRules.h"
#include "forward/MailAddresses.h"
#include "forward/MimeComposer.h"
#include "forward/RecipientRules.h"
#include "forward/SmtpClient.h"
#include "forward/SmtpTexts.h"
#include "forward/mail_cfg.h"
#include "forward/sendmail.h"
#include "service/Resources.h"
#include "storage/TarnvelError.h"
#include "storage/fvar.h"
#include "uikit/GuardedAction.h"
#include "uikit/MojDBox.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTimer>

namespace {

const char *const ForwardItem = "Przekaż na &email";
const char *const ErrorCaption = "Błąd";
const char *const SendFailedText = "Wysyłka nie powiodła się!\r\n";
const char *const NotReceivedText =
    "Nie można wykonać operacji przekazywania zbiorczego.\r\nWszystkie przekazywane "
    "wiadomościu muszą mieć status \"Odebrane\".\r\nOdbierz wiadomości i spróbuj ponownie.";
const char *const DownloadingText = "Pobieranie załączników wiadomości %1/%2";
const char *const SendingText = "Wysyłanie wiadomości %1/%2";
const char *const NoMessageIdText = "Brak identyfikatora wiadomości.";
const char *const NotSentText = "\r\nWiadomość nie zostanie wysłana.";
const char *const AbortedText = "Wysyłka została przerwana.";
const char *const NoServerText = "Nie skonfigurowano serwera poczty email.\r\nUstaw go w menu "
                                 "\"Ustawienia\" → \"Serwer poczty email\".";
const char *const ForwardedText = "Wiadomość została przekazana na email.";

// The temporary folder of one message goes on every path out of its forward.
class FolderRemoval
{
public:
    explicit FolderRemoval(const QString &folder) : m_folder(folder) {}
    ~FolderRemoval() { deletedirtree(m_folder); }
    FolderRemoval(const FolderRemoval &) = delete;
    FolderRemoval &operator=(const FolderRemoval &) = delete;

private:
    QString m_folder;
};

} // namespace

void Tfm_msglist::setupForwarding()
{
    Przekanaemail1 = new QAction(QString::fromUtf8(ForwardItem), sg1_PopupMenu);
    Przekanaemail1->setObjectName(QStringLiteral("Przekanaemail1"));
    sg1_PopupMenu->addAction(Przekanaemail1);
    connect(Przekanaemail1, &QAction::triggered, this, guarded([this] { Przekanaemail1Click(); }));
    connect(btn_forwardsel, &QAction::triggered, this, guarded([this] { btn_forwardselClick(); }));
    SslSmtpClient = new SmtpClient(this);
    // Queued: the client finishes inside its socket's signal, and a failure box waits in its
    // own loop, where the closing socket is deleted under the frame that would return to it.
    connect(SslSmtpClient, &SmtpClient::finished, this, guarded([this](bool success) {
                if (sendstarted)
                    SslSmtpClientSessionDone(success);
            }),
            Qt::QueuedConnection);
}

bool Tfm_msglist::pumpwhile(const std::function<bool()> &waiting)
{
    while (waiting()) {
        if (m_closing)
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        // -1: the program is ending, and every loop started now returns at once.
        if (loop.exec() < 0)
            return false;
    }
    return true;
}

TMsgemail Tfm_msglist::getmessage_and_save(const QString &messageid, int mbox_idx)
{
    TMsgemail mail;
    if (messageid.isEmpty()) {
        mail.failure = QString::fromUtf8(NoMessageIdText);
        return mail;
    }
    QVector<TMsgFileList> attachments;
    mail = exportfields(getfullmessage(messageid, mbox_idx), mailboxname(mbox_idx), mbox_idx,
                        messageid, &attachments);
    if (mail.failure.isEmpty()) {
        try {
            saveattachments(mail, attachments, privatetempfolder(),
                            [this](const TMsgFileList &file, StagedFile &staged) {
                                return fetchattachment(file, staged);
                            });
        } catch (...) {
            deletedirtree(mail.tmpdir);
            throw;
        }
    }
    // Sending it anyway would deliver an empty letter, or one without its attachments, that
    // its recipient takes for whole.
    if (mail.files.size() < attachments.size())
        MojDBox(extractionerrortext(mail) + QString::fromUtf8(NotSentText),
                QString::fromUtf8(ErrorCaption), mtError, mbOK, mbOK);
    else if (!mail.failure.isEmpty())
        MojDBox(mail.failure + QString::fromUtf8(NotSentText), QString::fromUtf8(ErrorCaption),
                mtError, mbOK, mbOK);
    return mail;
}

void Tfm_msglist::senttosmtp(TMsgemail msgtosmtp)
{
    sendstarted = false;
    if (SslSmtpClient->isRunning())
        SslSmtpClient->abort();

    const MailAddress sender = parseMailbox(msgtosmtp.from);
    OutgoingMail mail;
    mail.fromName = sender.name;
    mail.fromAddress = sender.address;
    mail.to = msgtosmtp.sendto;
    mail.cc = msgtosmtp.cc;
    mail.subject = msgtosmtp.subject;
    mail.body = msgtosmtp.msgbody;
    for (const QString &name : std::as_const(msgtosmtp.files))
        mail.attachments << QDir(msgtosmtp.tmpdir).filePath(name);

    sendstarted = true;
    if (m_sendmail)
        m_sendmail->BitBtn5->setEnabled(false);
    try {
        // The spool holds the letter until the server has it: in the user's own folder.
        m_spool = composeMail(mail, privatetempfolder());
    } catch (const TarnvelError &e) {
        smtpfailed(e.message());
        return;
    }
    SslSmtpClient->send(SmtpServerSettings::fromConfig(smtpcfg), *m_spool);
}

void Tfm_msglist::SslSmtpClientSessionDone(bool success)
{
    // The outcome counts the server's acceptance of the data: a QUIT that failed after it
    // leaves a sent message sent, so that nobody forwards it twice.
    if (!success) {
        smtpfailed(SslSmtpClient->lastErrorText());
        return;
    }
    m_spool.reset();
    smtpresult = QStringLiteral("ok");
    if (m_sendmail)
        m_sendmail->BitBtn5->setEnabled(true);
    sendstarted = false;
}

void Tfm_msglist::smtpfailed(const QString &errorText)
{
    m_spool.reset();
    // A window on its way out shows no more boxes; the log still gets the result.
    if (!m_closing)
        MojDBox(QString::fromUtf8(SendFailedText) + errorText, QString::fromUtf8(ErrorCaption),
                mtError, mbOK, mbOK);
    smtpresult = failedresult(errorText);
    if (m_sendmail)
        m_sendmail->BitBtn5->setEnabled(true);
    sendstarted = false;
}

void Tfm_msglist::btn_forwardselClick()
{
    if (m_forwarding)
        return;
    const ForwardSelection selection = checkedforforward(sg1model->grid());
    if (selection.notReceivedRow >= 1) {
        MojDBox(QString::fromUtf8(NotReceivedText), QString::fromUtf8(ErrorCaption), mtError, mbOK,
                mbOK);
        sg1ctl->setCurrentRow(selection.notReceivedRow);
        return;
    }
    const QVector<TMsgforsend> &list = selection.messages;
    sendselectedmails(list);
    const ForwardSummary summary =
        forwardsummary(int(list.size()), bulksent_count, sendmail_result != 1, bulkrefused);
    switch (summary.kind) {
    case ForwardSummary::Kind::None:
        return;
    case ForwardSummary::Kind::Information:
    case ForwardSummary::Kind::Success:
        MojDBox(summary.text, summary.caption, mtInformation, mbOK, mbOK);
        break;
    case ForwardSummary::Kind::Failure:
        MojDBox(summary.text, summary.caption, mtError, mbOK, mbOK);
        break;
    case ForwardSummary::Kind::Partial:
        MojDBox(summary.text, summary.caption, mtWarning, mbOK, mbOK);
        break;
    }
    if (summary.refreshList && !m_closing)
        refresh_msglist();
}

void Tfm_msglist::Przekanaemail1Click()
{
    if (m_forwarding)
        return;
    const std::optional<RowMessage> m = rowmessage(sg1model->grid(), sg1ctl->currentRow());
    QVector<TMsgforsend> list;
    if (m && m->opened)
        list.append({m->messageId, m->mboxIdx});
    sendselectedmails(list);
    // No box follows a single forward; a failure showed its own. A line in the status bar
    // still tells the user that the e-mail went out; recipients it did not reach are a
    // failure, and get a box.
    if (bulksent_count == 1 && !m_closing) {
        statusBar()->showMessage(QString::fromUtf8(ForwardedText), 10000);
        if (!bulkrefused.isEmpty()) {
            const ForwardSummary summary = forwardsummary(1, 1, false, bulkrefused);
            MojDBox(summary.text, summary.caption, mtWarning, mbOK, mbOK);
        }
    }
}

void Tfm_msglist::sendselectedmails(const QVector<TMsgforsend> &msgslst)
{
    bulksent_count = 0;
    bulkrefused.clear();
    if (msgslst.isEmpty() || m_forwarding)
        return;
    // Without a server every message would fail in turn, each with its own box and log row.
    if (smtpcfg.host.trimmed().isEmpty()) {
        sendmail_result = 2;
        MojDBox(QString::fromUtf8(NoServerText), QString::fromUtf8(ErrorCaption), mtError, mbOK,
                mbOK);
        return;
    }
    // One forward at a time: a second one started while this waits or runs would share the
    // SMTP client, the dialog and the counts.
    m_forwarding = true;
    btn_forwardsel->setEnabled(false);
    Przekanaemail1->setEnabled(false);
    sendmail_result = 0;
    auto *dialog = new Tfm_sendmail(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    m_sendmail = dialog;
    const auto finish = qScopeGuard([this] {
        if (m_sendmail)
            m_sendmail->close();
        delete m_sendmail.data();
        m_forwarding = false;
        btn_forwardsel->setEnabled(true);
        Przekanaemail1->setEnabled(true);
    });
    dialog->loaddefaults(msgslst.first().mbox_idx);
    dialog->show();
    if (!pumpwhile([] { return sendmail_result == 0; }) || sendmail_result != 1)
        return;
    forwardmessages(msgslst, dialog);
}

QString Tfm_msglist::checksmtptrust()
{
    const SmtpServerSettings server = SmtpServerSettings::fromConfig(smtpcfg);
    if (server.tlsType != int(SmtpTls::Implicit) && server.tlsType != int(SmtpTls::Explicit))
        return QString();
    SslSmtpClient->probeCertificate(server);
    if (!pumpwhile([this] { return SslSmtpClient->isRunning(); }))
        SslSmtpClient->abort();
    // Any other failure of the probe is left to the messages: each reports its own.
    const SmtpPeerCertificate certificate = SslSmtpClient->untrustedCertificate();
    if (certificate.isNull() || (!m_closing && asktrustsmtpcertificate(certificate)))
        return QString();
    return SmtpText::certificateRefused(certificate.host, certificate.port);
}

void Tfm_msglist::forwardmessages(const QVector<TMsgforsend> &msgslst, Tfm_sendmail *dialog)
{
    const int n = int(msgslst.size());
    const QString refused = checksmtptrust();
    // Said once for the whole run: a single forward has no summary, and a bulk one's summary
    // would not say why nothing went.
    if (!refused.isEmpty() && !m_closing)
        MojDBox(QString::fromUtf8(SendFailedText) + refused, QString::fromUtf8(ErrorCaption),
                mtError, mbOK, mbOK);
    for (int i = 1; i <= n && !m_closing; ++i) {
        const TMsgforsend &msg = msgslst.at(i - 1);
        // What the log names: the sender as configured, the To list as typed for this message.
        const QString from = configuredsender(smtpcfg);
        QString sendto = dialog->emailtoedit->text();
        QString result;
        try {
            result = refused.isEmpty() ? forwardmessage(msg, i, n, dialog, &sendto)
                                       : failedresult(refused);
        } catch (const TarnvelError &e) {
            // An attachment could not be written (the disk is full or closed to us): the
            // attempt is logged, and the run ends, since the next one would fail alike.
            instersmtplog(msg.messageid, from, sendto, failedresult(e.message()));
            throw;
        }
        instersmtplog(msg.messageid, from, sendto, result);
        if (!issentresult(result))
            continue;
        ++bulksent_count;
        // The letter went, but not to every address: each one the server refused is a failed
        // forward of its own, in the log and in the history.
        for (const RefusedRecipient &r :
             refusedrecipients(SslSmtpClient->outcome().refusedRecipients)) {
            instersmtplog(msg.messageid, from, r.address, failedresult(r.reply));
            bulkrefused.append(r.address);
        }
    }
    dialog->setstatus(QString());
}

QString Tfm_msglist::forwardmessage(const TMsgforsend &msg, int i, int n, Tfm_sendmail *dialog,
                                    QString *sendto)
{
    smtpresult.clear();
    dialog->setstatus(QString::fromUtf8(DownloadingText).arg(i).arg(n));
    TMsgemail source = getmessage_and_save(msg.messageid, msg.mbox_idx);
    const FolderRemoval removal(source.tmpdir);
    // The recipients as the dialog holds them now: a change made during the run applies to
    // the messages not sent yet.
    *sendto = dialog->emailtoedit->text();
    if (!source.failure.isEmpty())
        return failedresult(source.failure);
    if (source.datador.trimmed().isEmpty())
        source.datador = probabledelivery(QDateTime::currentDateTime(), timeoffset);
    dialog->setstatus(QString::fromUtf8(SendingText).arg(i).arg(n));
    const QString cc = dialog->cctoedit->text();
    // The lists may have been edited since "Wyślij": they pass the dialog's check again, or
    // the message is not sent.
    const RecipientsCheck check = checkrecipients(*sendto, cc);
    if (check.field != RecipientField::None) {
        smtpfailed(check.message);
        return smtpresult;
    }
    senttosmtp(outgoingmail(source, smtpcfg, *sendto, cc));
    if (!pumpwhile([this] { return sendstarted; }) && sendstarted) {
        // The window closed during the submission: it ends here, as failed.
        SslSmtpClient->abort();
        if (sendstarted)
            smtpfailed(QString::fromUtf8(AbortedText));
    }
    return smtpresult;
}
