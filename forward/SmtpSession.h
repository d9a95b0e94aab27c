#pragma once
// The rules of one SMTP session, without a socket or a timer: it is given one parsed reply
// at a time (or the end of a TLS handshake, of the message, of the connection) and answers
// with what the client does next. The order of requests is the program's own:
//   authentication None, TLS None or Implicit: HELO, MAIL FROM, RCPT TO..., DATA, QUIT
//   otherwise, TLS None or Implicit:           EHLO, AUTH, MAIL FROM, RCPT TO..., DATA, QUIT
//   TLS Explicit, whatever the authentication: EHLO, STARTTLS, EHLO, [AUTH,] MAIL FROM, ...
// A connection test stops after HELO, the last EHLO or AUTH and sends QUIT; a certificate
// probe stops once TLS is up. Each finished request is reported, with 0 for success, so that
// a dialog can follow the session step by step. A failure the server answered in good order
// still ends with QUIT, so that the server closes its side cleanly.

#include "Sasl.h"
#include "SmtpTypes.h"

#include <QStringList>

#include <memory>

struct SmtpSessionOptions
{
    // Probe: only as far as TLS (the server's certificate), then QUIT; for a TLS mode None
    // there is nothing to probe and it quits after the greeting.
    enum class Purpose { Send, ConnectionTest, Probe };
    Purpose purpose = Purpose::Send;
    // The stored setting values; one outside the known range ends the session at start.
    int authType = int(SmtpAuth::None);
    int tlsType = int(SmtpTls::None);
    QByteArray greetingName; // what HELO and EHLO carry
    SaslCredentials credentials;
    QByteArray mailFrom;          // bare address
    QList<QByteArray> recipients; // bare addresses, To then Cc
    qint64 messageSize = 0;       // bytes of the message, declared when the server has SIZE
};

struct SmtpRequestDone
{
    SmtpRequest request;
    int error; // 0 for success; else the server's reply code, or -1 when no reply decided it
    bool operator==(const SmtpRequestDone &o) const
    {
        return request == o.request && error == o.error;
    }
};

struct SmtpStep
{
    enum class Action {
        Wait,        // for the next reply, or for the driver's own event
        Send,        // write bytes, then wait for the reply
        StartTls,    // begin the TLS handshake on the open connection
        SendMessage, // write the message and its terminating line
        Close,       // the session is over; see outcome()
    };
    Action action = Action::Wait;
    QByteArray bytes;
    QList<SmtpRequestDone> done;
};

struct SmtpOutcome
{
    // A submission succeeds when the server accepted the message data; a test when every
    // request of its sequence, QUIT included, succeeded.
    bool success = false;
    QString errorText;
    SmtpRequest failedRequest = SmtpRequest::Connect;
    int replyCode = 0; // the reply that ended the session in failure, 0 when none did
    // A submission whose message was accepted but whose QUIT failed: why, for a note.
    QString quitError;
    QList<QByteArray> acceptedRecipients;
    QStringList refusedRecipients; // "address: reply"
};

class SmtpSession
{
public:
    explicit SmtpSession(SmtpSessionOptions options);
    ~SmtpSession();

    SmtpStep start();
    SmtpStep replyReceived(const SmtpReply &reply);
    SmtpStep tlsEstablished();
    SmtpStep messageWritten();
    // The connection ended, timed out or failed in TLS; the text says which.
    SmtpStep transportFailed(const QString &text);

    // The driver learns the local address only once connected; HELO and EHLO come later.
    void setGreetingName(const QByteArray &name) { m_options.greetingName = name; }

    bool isFinished() const { return m_state == State::Done; }
    // The outcome is decided (a failure); only the QUIT that follows it is outstanding.
    bool isQuittingAfterFailure() const { return m_state == State::QuitAfterFailure; }
    const SmtpOutcome &outcome() const { return m_outcome; }
    SmtpRequest currentRequest() const;
    // What the driver is waiting for, to choose the time-out.
    bool isWritingMessage() const { return m_state == State::Message; }
    bool isAwaitingDataEnd() const { return m_state == State::DataEnd; }
    bool isInTlsHandshake() const { return m_state == State::TlsHandshake; }

private:
    enum class State {
        Idle,
        Greeting,
        Helo,
        Ehlo,
        StartTls,
        TlsHandshake,
        Auth,
        MailFrom,
        RcptTo,
        Data,
        Message,
        DataEnd,
        Quit,
        QuitAfterFailure,
        Done
    };

    bool sending() const { return m_options.purpose == SmtpSessionOptions::Purpose::Send; }
    SmtpAuth auth() const { return SmtpAuth(m_options.authType); }
    SmtpTls tls() const { return SmtpTls(m_options.tlsType); }

    SmtpStep command(State state, const QByteArray &line, QList<SmtpRequestDone> done = {});
    SmtpStep fail(const QString &text, int code, QList<SmtpRequestDone> done = {});
    // The same, for a failure after which the server still follows the dialogue.
    SmtpStep failAndQuit(const QString &text, int code, QList<SmtpRequestDone> done = {});
    SmtpStep afterGreeting(QList<SmtpRequestDone> done);
    SmtpStep afterEhlo(const SmtpReply &reply);
    SmtpStep beginAuth(QList<SmtpRequestDone> done);
    SmtpStep authReply(const SmtpReply &reply);
    SmtpStep afterAuth(QList<SmtpRequestDone> done);
    SmtpStep mailFrom(QList<SmtpRequestDone> done);
    SmtpStep nextRecipient(QList<SmtpRequestDone> done);
    SmtpStep quit(QList<SmtpRequestDone> done);
    SmtpStep finishQuit(const QString &error, int code);

    SmtpSessionOptions m_options;
    State m_state = State::Idle;
    SmtpOutcome m_outcome;
    int m_ehloCount = 0;
    bool m_offersStartTls = false;
    bool m_offersSize = false;
    qint64 m_sizeLimit = 0; // 0: no limit announced
    QList<QByteArray> m_authNames;
    std::unique_ptr<SaslMechanism> m_mechanism;
    int m_authRounds = 0;
    int m_rcptIndex = 0;
    QStringList m_refusalReplies;
    bool m_messageAccepted = false;
};
