#include "forward/ForwardRun.h"

#include "browse/PrivateFiles.h"
#include "forward/ForwardRules.h"
#include "forward/MailAddresses.h"
#include "forward/MimeComposer.h"
#include "forward/RecipientRules.h"
#include "forward/SmtpClient.h"
#include "forward/SmtpTexts.h"
#include "storage/TarnvelError.h"
#include "storage/fvar.h"

#include <QDir>

namespace {

const char *const DownloadingText = "Pobieranie załączników wiadomości %1/%2";
const char *const SendingText = "Wysyłanie wiadomości %1/%2";

} // namespace

ForwardRun::ForwardRun(const QVector<TMsgforsend> &messages, Hooks hooks, QObject *parent)
    : QObject(parent), m_messages(messages), m_hooks(std::move(hooks))
{
    m_client = new SmtpClient(this);
    // Queued: the client finishes inside its socket's signal, and a failure box waits in its
    // own loop, where the closing socket is deleted under the frame that would return to it.
    connect(
        m_client, &SmtpClient::finished, this,
        [this](bool success) {
            // A session that cancel() ended has been dealt with already.
            if (!m_awaitingClient)
                return;
            m_awaitingClient = false;
            if (m_state == State::Checking)
                probeDone();
            else
                SslSmtpClientSessionDone(success);
        },
        Qt::QueuedConnection);
}

ForwardRun::~ForwardRun()
{
    deletedirtree(m_tmpdir);
}

void ForwardRun::run()
{
    if (m_state != State::Ready)
        return;
    m_state = State::Checking;
    const SmtpServerSettings server = SmtpServerSettings::fromConfig(m_hooks.settings());
    // Over TLS the server's certificate is put to the user once, before the first message.
    if (server.tlsType != int(SmtpTls::Implicit) && server.tlsType != int(SmtpTls::Explicit)) {
        nextMessage();
        return;
    }
    m_awaitingClient = true;
    m_client->probeCertificate(server);
}

void ForwardRun::cancel()
{
    if (m_cancelled || m_state == State::Finished)
        return;
    m_cancelled = true;
    if (m_state == State::Ready) {
        finish();
        return;
    }
    // Otherwise the step in hand (an export, a question) sees the flag when it returns.
    if (!m_awaitingClient)
        return;
    m_awaitingClient = false;
    m_client->abort();
    if (m_state == State::Checking) {
        probeDone();
        return;
    }
    smtpfailed(SmtpText::aborted());
    messageEnded();
}

void ForwardRun::probeDone()
{
    // Any other failure of the probe is left to the messages: each reports its own.
    const SmtpPeerCertificate certificate = m_client->untrustedCertificate();
    bool trusted = certificate.isNull();
    if (!trusted && !m_cancelled &&
        !guarded([&] { trusted = m_hooks.trustCertificate(certificate); })) {
        finish();
        return;
    }
    if (!trusted) {
        m_refusedCertificate = SmtpText::certificateRefused(certificate.host, certificate.port);
        // Said once for the whole run: a single forward has no summary, and a bulk one's
        // summary would not say why nothing went.
        if (!m_cancelled && !guarded([this] { Q_EMIT sendFailed(m_refusedCertificate); })) {
            finish();
            return;
        }
    }
    nextMessage();
}

void ForwardRun::nextMessage()
{
    while (m_index < m_messages.size() && !m_cancelled && !m_error) {
        if (startMessage())
            return; // the server's end of the session moves the run on
        if (!recordMessage())
            break;
    }
    finish();
}

bool ForwardRun::startMessage()
{
    const TMsgforsend &msg = m_messages.at(m_index);
    const int i = m_index + 1;
    const int n = int(m_messages.size());
    m_result.clear();
    ForwardRecipients recipients;
    bool ok = guarded([&] {
        m_from = configuredsender(m_hooks.settings());
        recipients = m_hooks.recipients();
    });
    m_sendto = recipients.to;
    if (!ok)
        return false;
    if (!m_refusedCertificate.isEmpty()) {
        m_result = failedresult(m_refusedCertificate);
        return false;
    }

    m_state = State::Exporting;
    Q_EMIT progress(QString::fromUtf8(DownloadingText).arg(i).arg(n));
    TMsgemail source;
    try {
        source = m_hooks.exportMessage(msg);
    } catch (const TarnvelError &e) {
        // An attachment could not be written (the disk is full or closed to us): the attempt
        // is logged, and the run ends, since the next one would fail alike.
        m_error = std::current_exception();
        m_result = failedresult(e.message());
        return false;
    } catch (...) {
        m_error = std::current_exception();
        return false;
    }
    m_tmpdir = source.tmpdir;
    // The recipients as they are now: a change made during the export applies to this one.
    if (!guarded([&] { recipients = m_hooks.recipients(); }))
        return false;
    m_sendto = recipients.to;
    if (!source.failure.isEmpty()) {
        m_result = failedresult(source.failure);
        return false;
    }
    Q_EMIT progress(QString::fromUtf8(SendingText).arg(i).arg(n));
    // The lists may have been edited since "Wyślij": they pass the dialog's check again, or
    // the message is not sent.
    const RecipientsCheck check = checkrecipients(m_sendto, recipients.cc);
    if (check.field != RecipientField::None) {
        smtpfailed(check.message);
        return false;
    }
    Tsmtpcfg settings;
    if (!guarded([&] { settings = m_hooks.settings(); }))
        return false;
    senttosmtp(outgoingmail(source, settings, m_sendto, recipients.cc));
    if (m_awaitingClient && m_cancelled) {
        // Cancelled during the export: the submission ends as soon as it began.
        m_awaitingClient = false;
        m_client->abort();
        smtpfailed(SmtpText::aborted());
    }
    return m_awaitingClient;
}

void ForwardRun::senttosmtp(const TMsgemail &msgtosmtp)
{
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

    m_state = State::Sending;
    Q_EMIT sending(true);
    try {
        // The spool holds the letter until the server has it: in the user's own folder.
        m_spool = composeMail(mail, privatetempfolder());
    } catch (const TarnvelError &e) {
        smtpfailed(e.message());
        return;
    }
    Tsmtpcfg settings;
    if (!guarded([&] { settings = m_hooks.settings(); })) {
        m_spool.reset();
        return;
    }
    m_awaitingClient = true;
    m_client->send(SmtpServerSettings::fromConfig(settings), *m_spool);
}

void ForwardRun::SslSmtpClientSessionDone(bool success)
{
    // The outcome counts the server's acceptance of the data: a QUIT that failed after it
    // leaves a sent message sent, so that nobody forwards it twice.
    if (success) {
        m_state = State::Logging;
        m_spool.reset();
        m_result = QStringLiteral("ok");
        Q_EMIT sending(false);
    } else {
        smtpfailed(m_client->lastErrorText());
    }
    messageEnded();
}

void ForwardRun::smtpfailed(const QString &errorText)
{
    m_spool.reset();
    m_state = State::Logging; // no longer on the wire, whatever the box does meanwhile
    // A cancelled run shows no more boxes; the log still gets the result.
    if (!m_cancelled)
        guarded([&] { Q_EMIT sendFailed(errorText); });
    m_result = failedresult(errorText);
    Q_EMIT sending(false);
}

void ForwardRun::messageEnded()
{
    if (recordMessage())
        nextMessage();
    else
        finish();
}

bool ForwardRun::recordMessage()
{
    deletedirtree(m_tmpdir);
    m_tmpdir.clear();
    const TMsgforsend &msg = m_messages.at(m_index++);
    const QString result = m_result;
    if (!result.isEmpty() && !guarded([&] {
            Q_EMIT messageDone({msg.messageid, m_from, m_sendto, result});
        }))
        return false;
    if (m_error)
        return false;
    if (!issentresult(result))
        return true;
    ++m_sent;
    // The letter went, but not to every address: each one the server refused is a failed
    // forward of its own, in the log and in the history.
    for (const RefusedRecipient &r : refusedrecipients(m_client->outcome().refusedRecipients)) {
        m_refused.append(r.address);
        if (!guarded([&] {
                Q_EMIT messageDone({msg.messageid, m_from, r.address, failedresult(r.reply)});
            }))
            return false;
    }
    return true;
}

void ForwardRun::finish()
{
    if (m_state == State::Finished)
        return;
    const bool started = m_state != State::Ready;
    m_state = State::Finished;
    m_awaitingClient = false;
    m_spool.reset();
    deletedirtree(m_tmpdir);
    m_tmpdir.clear();
    if (started)
        Q_EMIT progress(QString());
    Q_EMIT finished();
}

bool ForwardRun::guarded(const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (...) {
        if (!m_error)
            m_error = std::current_exception();
        return false;
    }
}
