#pragma once
// Builds the e-mail a forward sends: From with its display name, To, Cc, Subject, X-Mailer,
// Date, Message-ID, the UTF-8 text, and each attachment under its file name in Base64 (a
// multipart/mixed message when there are attachments). The result is written once into a
// private temporary file in the form it takes on the wire after DATA, so that a 50 MB
// attachment is streamed from its file to the spool and from the spool to the socket
// without ever being held in memory.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <memory>

struct OutgoingMail
{
    QString fromName; // may be empty
    QString fromAddress;
    QString to; // address lists as typed: "Name <a@b.pl>, c@d.pl"
    QString cc;
    QString subject;
    QString body;
    QStringList attachments; // file paths; each is sent under its own file name
};

class MailSpool
{
public:
    QString path() const { return m_file.fileName(); }
    qint64 size() const { return m_file.size(); }
    QByteArray envelopeFrom() const { return m_from; }
    QList<QByteArray> recipients() const { return m_recipients; }

private:
    friend std::unique_ptr<MailSpool> composeMail(const OutgoingMail &, const QString &);
    friend std::unique_ptr<MailSpool> spoolRawMessage(const QByteArray &, const QString &);
    explicit MailSpool(const QString &folder);
    QTemporaryFile m_file;
    QByteArray m_from;
    QList<QByteArray> m_recipients;
};

// Throws MailError when an attachment cannot be read or the spool cannot be written.
// folder: where the spool goes; empty for the program's temporary folder.
std::unique_ptr<MailSpool> composeMail(const OutgoingMail &mail, const QString &folder = {});

// A ready message (LF or CR LF line ends) put into the wire form as composeMail does; for
// tools and tests that need exact message bytes. The envelope stays empty.
std::unique_ptr<MailSpool> spoolRawMessage(const QByteArray &message, const QString &folder = {});

// "Tarnvel v" and the program's version.
QString xMailerText();

// A header value from outside made fit for one header: each run of line breaks and every
// other control character becomes one blank, since no header can carry them, and blanks at
// the ends go.
QString headerSafeText(const QString &text);
