/*
 * Turns the SMTP vocabulary into the text the user and the log see. smtpRequestName gives the
 * command word for each request the client reports on. SmtpReply::text flattens a possibly
 * multi-line server reply into one printable line that starts with its code.
 */
#include "SmtpTypes.h"

QString smtpRequestName(SmtpRequest request)
{
    switch (request) {
    case SmtpRequest::Connect:
        return QStringLiteral("CONNECT");
    case SmtpRequest::Helo:
        return QStringLiteral("HELO");
    case SmtpRequest::Ehlo:
        return QStringLiteral("EHLO");
    case SmtpRequest::StartTls:
        return QStringLiteral("STARTTLS");
    case SmtpRequest::Auth:
        return QStringLiteral("AUTH");
    case SmtpRequest::MailFrom:
        return QStringLiteral("MAIL FROM");
    case SmtpRequest::RcptTo:
        return QStringLiteral("RCPT TO");
    case SmtpRequest::Data:
        return QStringLiteral("DATA");
    case SmtpRequest::Quit:
        return QStringLiteral("QUIT");
    }
    // Reached only for a value outside the enumerators, which then yields an empty name.
    return QString();
}

QString SmtpReply::text() const
{
    QString out = QString::number(code);
    for (const QByteArray &line : lines) {
        QString piece = QString::fromUtf8(line);
        // Drops C0 control characters and DEL, so a CR left at a line end or an embedded tab
        // cannot break the one-line log entry.
        piece.removeIf([](QChar c) { return c.unicode() < 32 || c.unicode() == 127; });
        piece = piece.trimmed();
        // Lines that are empty after cleaning add nothing, so a bare reply of code 250 with no
        // text gives just "250".
        if (!piece.isEmpty())
            out += QLatin1Char(' ') + piece;
    }
    return out;
}
