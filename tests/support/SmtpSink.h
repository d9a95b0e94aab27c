#pragma once
// A real SMTP server for one test: tests/fakes/smtp_sink.py (aiosmtpd, run with Debian's
// /usr/bin/python3) on 127.0.0.1 and a free port, storing what it accepts in a fresh folder.
// It stops itself after its lifetime; stop() ends it earlier, by its own PID.
// readMail() reads a stored message back with Python's e-mail parser (tests/fakes/read_mail.py).

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class SmtpSink
{
public:
    struct Options
    {
        QString tls = QStringLiteral("none"); // none, starttls, implicit
        // ca: signed by a test authority (caFile) for localhost and 127.0.0.1; self-signed:
        // vouched for by nobody. A new key on every start.
        QString cert = QStringLiteral("ca");
        int port = 0;         // 0: a free one
        qint64 sizeLimit = 0; // announced as SIZE and enforced; 0: none
        QString user;         // empty: no AUTH required
        QString password;
        int lifetimeSeconds = 300;
        // The messages, counted by DATA from 1, answered "554 5.6.0 Refused by the test" and
        // not stored.
        QList<int> refuseData;
        // Addresses whose RCPT TO is answered "550 5.1.1 <address>: Recipient address
        // rejected by the test"; the others are accepted.
        QStringList refuseRcpt;
    };

    SmtpSink() = default;
    ~SmtpSink();
    SmtpSink(const SmtpSink &) = delete;
    SmtpSink &operator=(const SmtpSink &) = delete;

    bool start(const Options &options);
    void stop();
    QString errorString() const { return m_error; }
    int port() const { return m_port; }
    qint64 pid() const { return m_process ? m_process->processId() : 0; }

    // The stored messages, oldest first (full paths of the .eml files).
    QStringList messages() const;
    // The envelope beside a stored message: mail_from, rcpt_tos, mechanism, tls.
    static QJsonObject envelope(const QString &emlPath);
    // The server's certificate and the test authority that signed it (PEM files).
    QString certificateFile() const;
    QString caFile() const;
    // The certificate's SHA-256 fingerprint as the openssl tool prints it ("AB:CD:...").
    QString opensslFingerprint() const;
    // The verbs of the commands received so far, over every connection ("EHLO", "AUTH").
    QStringList commands() const;

private:
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QTemporaryDir> m_dir;
    int m_port = 0;
    QString m_error;
};

// What a mail reader makes of a message file: subject, from, to, cc, bcc, x_mailer, date,
// message_id, content_type, header_names, body, body_charset, attachments (filename,
// content_type, transfer_encoding, size, sha256), defects. Empty with *error set when the
// reader fails.
QJsonObject readMail(const QString &emlPath, QString *error = nullptr);

// Where the Python helpers live.
QString fakesFolder();
