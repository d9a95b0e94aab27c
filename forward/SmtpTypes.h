#pragma once
// Vocabulary of an SMTP submission, shared by the session rules, the socket driver and the
// settings: the values of SmtpAuth and SmtpTls are the indexes stored in Tsmtpcfg.

#include <QByteArray>
#include <QList>
#include <QString>

enum class SmtpAuth {
    None = 0,
    Plain = 1,
    Login = 2,
    CramMd5 = 3,
    CramSha1 = 4,
    Ntlm = 5,
    AutoSelect = 6,
    XOAuth2 = 7,
    OAuthBearer = 8,
};

enum class SmtpTls {
    None = 0,
    Implicit = 1, // TLS from the first byte
    Explicit = 2, // STARTTLS after the first EHLO
};

// The requests whose end the client reports, in the order a session may issue them.
enum class SmtpRequest { Connect, Helo, Ehlo, StartTls, Auth, MailFrom, RcptTo, Data, Quit };

// The command word of a request, as the server and the user know it ("MAIL FROM", "QUIT").
QString smtpRequestName(SmtpRequest request);

// One complete reply: the code and the text of each line after the code and its separator.
struct SmtpReply
{
    int code = 0;
    QList<QByteArray> lines;

    bool isPositive() const { return code >= 200 && code < 300; }
    bool isIntermediate() const { return code >= 300 && code < 400; }
    // "550 5.1.1 No such user", lines joined by a blank, with control characters dropped: the
    // text is shown to the user and logged on one line.
    QString text() const;
};
