#pragma once
// One forwarding run: the messages a user chose, sent one after the other once the recipients
// were given. The run owns what lives only as long as it does (the SMTP client, the spool of
// the letter on its way, the attachment folder of the message in hand, the counts) and
// reports through signals; the window decides what the user sees and writes the log.
//
// Each message is exported (synchronously, through the exportMessage hook), composed and
// submitted; the run goes on when the server's session has ended. Only the server's
// acceptance of the data counts as sent. cancel() ends the run where it stands: a submission
// in flight is aborted and logged as such, no further message is started, and finished()
// still comes, exactly once.

#include "forward/MessageExport.h"
#include "forward/SmtpCertificate.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <exception>
#include <functional>
#include <memory>

class MailSpool;
class SmtpClient;
struct Tsmtpcfg;

struct ForwardRecipients
{
    QString to; // address lists as typed
    QString cc;
};

// One row of the forward log.
struct ForwardLogRow
{
    QString messageId;
    QString from;
    QString to;
    QString result; // "ok" or "Błąd: " and why
};

// What the caller of a run learns when it is over.
struct ForwardTotals
{
    bool goAhead = false; // the user gave the recipients and asked for the run
    int sent = 0;
    QStringList refused; // addresses the server refused in letters that went
};

class ForwardRun : public QObject
{
    Q_OBJECT
public:
    // Ready until run(); Checking the server's certificate; Exporting a message; Sending it;
    // Logging its result (a failure box may be up meanwhile); Finished.
    enum class State { Ready, Checking, Exporting, Sending, Logging, Finished };

    struct Hooks
    {
        // The message with its attachments in a new temporary folder (tmpdir), which the run
        // deletes when the message is done. failure: why it cannot be sent whole. May raise
        // TarnvelError when a file cannot be written; the run then ends.
        std::function<TMsgemail(const TMsgforsend &)> exportMessage;
        // The recipients as the user holds them now: a change made during the run applies to
        // the messages not sent yet.
        std::function<ForwardRecipients()> recipients;
        // Whether the user trusts a server certificate that could not be verified.
        std::function<bool(const SmtpPeerCertificate &)> trustCertificate;
        // The SMTP settings as they are now (a trusted certificate is kept in them).
        std::function<Tsmtpcfg()> settings;
    };

    ForwardRun(const QVector<TMsgforsend> &messages, Hooks hooks, QObject *parent = nullptr);
    ~ForwardRun() override;

    // Before run(): the client's time-outs and authorities can still be set.
    SmtpClient *SslSmtpClient() const { return m_client; }
    State state() const { return m_state; }
    // True while a submission is on the wire.
    bool sendstarted() const { return m_state == State::Sending && m_awaitingClient; }
    bool cancelled() const { return m_cancelled; }

    // Starts the run; it may end (finished) before this returns.
    void run();
    void cancel();

    int bulksent_count() const { return m_sent; }
    QStringList bulkrefused() const { return m_refused; }
    // What ended the run early and is the caller's to raise (a file that cannot be written,
    // a log row that cannot be stored); null when nothing did.
    std::exception_ptr error() const { return m_error; }

Q_SIGNALS:
    // What the run is doing, for a status line; empty at the end.
    void progress(const QString &text);
    // A submission started (true) or ended (false).
    void sending(bool busy);
    // A message was not sent, for a box; not emitted once the run is cancelled.
    void sendFailed(const QString &errorText);
    // One per log row: each message's result, then a row for each refused recipient.
    void messageDone(const ForwardLogRow &row);
    void finished();

private:
    void probeDone();
    void nextMessage();
    // Exports and submits message m_index; false when its result is already known (then
    // m_result holds it) and the run goes on without waiting for the server.
    bool startMessage();
    void senttosmtp(const TMsgemail &msgtosmtp);
    void SslSmtpClientSessionDone(bool success);
    void smtpfailed(const QString &errorText);
    // The message in hand is done: its folder goes, its rows are logged and counted. False
    // when the run must end here.
    bool recordMessage();
    void messageEnded();
    void finish();
    // Runs what may raise through outside code (the hooks, the log); false, with the error
    // kept for the caller, when it raised.
    bool guarded(const std::function<void()> &step);

    QVector<TMsgforsend> m_messages;
    Hooks m_hooks;
    SmtpClient *m_client = nullptr;
    std::unique_ptr<MailSpool> m_spool;
    State m_state = State::Ready;
    bool m_awaitingClient = false;
    bool m_cancelled = false;
    QString m_refusedCertificate; // why every message is refused; empty when they may go
    int m_index = 0;
    QString m_from;   // of the message in hand, as logged
    QString m_sendto; // of the message in hand, as typed
    QString m_tmpdir; // the attachment folder of the message in hand
    QString m_result; // smtpresult
    int m_sent = 0;
    QStringList m_refused;
    std::exception_ptr m_error;
};
