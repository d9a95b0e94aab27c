#pragma once
// The socket side of an SMTP session: connects over IPv4, speaks TLS from the start or after
// STARTTLS, cuts the server's bytes into replies for SmtpSession, writes what it answers,
// streams the spooled message in chunks, and keeps the time-outs. Everything is
// asynchronous: each finished request is announced by requestDone, the end of the session
// by finished, and outcome() then tells what happened.

#include "SmtpCertificate.h"
#include "SmtpReplyParser.h"
#include "SmtpSession.h"

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslError>
#include <QTimer>

#include <memory>

class QHostAddress;
class QSslSocket;
class MailSpool;
struct Tsmtpcfg;

struct SmtpServerSettings
{
    QString host;
    int port = 0;
    int authType = int(SmtpAuth::AutoSelect);
    int tlsType = int(SmtpTls::None);
    QString username;
    QString password;
    QByteArray greetingName; // empty: this computer's name (smtpGreetingName)
    // The fingerprint of a certificate the user trusts for this server although it cannot be
    // verified; empty: only a verified certificate is accepted.
    QString pinnedSha256;

    static SmtpServerSettings fromConfig(const Tsmtpcfg &config);
};

struct SmtpTimeouts
{
    int connectMs = 30 * 1000;      // TCP connection, and each TLS handshake
    int replyMs = 2 * 60 * 1000;    // each reply; also a message write that makes no progress
    int dataEndMs = 10 * 60 * 1000; // the reply to the end of the message
};

// What HELO and EHLO carry: the computer's fully qualified name, or else the address literal
// of the connection's local address ("[192.0.2.5]").
QByteArray smtpGreetingName(const QHostAddress &localAddress);
QByteArray smtpGreetingName(const QString &hostName, const QHostAddress &localAddress);

class SmtpClient : public QObject
{
    Q_OBJECT
public:
    explicit SmtpClient(QObject *parent = nullptr);
    ~SmtpClient() override;

    void setTimeouts(const SmtpTimeouts &timeouts) { m_timeouts = timeouts; }
    SmtpTimeouts timeouts() const { return m_timeouts; }

    // Each starts a new session and returns at once; a session still running is aborted
    // first. The spool must live until finished.
    void send(const SmtpServerSettings &server, const MailSpool &spool);
    void send(const SmtpServerSettings &server, const QByteArray &mailFrom,
              const QList<QByteArray> &recipients, const QString &spoolPath);
    void testConnection(const SmtpServerSettings &server);
    // Connects only as far as TLS, to learn whether the server's certificate is trusted.
    void probeCertificate(const SmtpServerSettings &server);
    // Authorities trusted besides the system's. Tests give their own; the program none.
    void setExtraCaCertificates(const QList<QSslCertificate> &certificates)
    {
        m_extraCas = certificates;
    }
    // Ends the running session as failed ("Wysyłka została przerwana.").
    void abort();

    bool isRunning() const { return m_session && !m_session->isFinished(); }
    // The last session's outcome; meaningful after finished.
    SmtpOutcome outcome() const;
    QString lastErrorText() const { return outcome().errorText; }
    // The certificate the last session refused (not verified, not the trusted one); null
    // when the session did not end for that.
    SmtpPeerCertificate untrustedCertificate() const { return m_untrusted; }

Q_SIGNALS:
    void requestDone(SmtpRequest request, int error);
    void finished(bool success);

private:
    enum class Wait { None, Connect, TlsHandshake, Reply, DataEnd, WriteProgress };

    void begin(const SmtpServerSettings &server, SmtpSessionOptions options,
               const QString &spoolPath);
    void apply(const SmtpStep &step);
    void readReplies();
    void socketError();
    void sslErrors(const QList<QSslError> &errors);
    void closeSocket();
    void socketDisconnected();
    void encrypted();
    void timedOut();
    void pumpMessage();
    void fail(const QString &text);
    void arm(Wait wait);
    bool announce(const QList<SmtpRequestDone> &done);

    SmtpTimeouts m_timeouts;
    SmtpServerSettings m_server;
    std::unique_ptr<SmtpSession> m_session;
    SmtpOutcome m_lastOutcome;
    SmtpReplyParser m_parser;
    QPointer<QSslSocket> m_socket;
    QTimer m_timer;
    Wait m_wait = Wait::None;
    QString m_spoolPath;
    QFile m_message;
    bool m_messageDone = false;
    bool m_connected = false;
    bool m_quitSent = false;
    QList<QSslCertificate> m_extraCas;
    SmtpPeerCertificate m_untrusted;
    quint64 m_generation = 0;
};
