/*
 * Builds the Polish texts shown to the user when an SMTP submission, a connection test or the
 * preparation of a message fails. Each function fills the numbered markers of one fixed sentence
 * with the host, port, command name, server reply or reason it is given. Times arrive in
 * milliseconds and are shown as whole seconds through seconds(). Byte counts are shown through
 * readableSize() in Polish number format. Nothing here looks up a translation: the local tr only
 * decodes the UTF-8 literal.
 */
#include "SmtpTexts.h"

#include <QLocale>

namespace {

// Despite its name, this does no translation lookup; it only turns the UTF-8 source literal into a
// QString. The source file must therefore stay UTF-8 for the Polish letters to come out right.
QString tr(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Whole seconds, rounded up, so that a short time-out is never shown as 0 s.
QString seconds(int ms)
{
    // Some traced values: 15000 gives 15, 1001 gives 2, 1 gives 1 and 0 gives 0. A negative time
    // is clamped to 0 first, so it also shows 0 s.
    return QString::number((qMax(ms, 0) + 999) / 1000);
}

} // namespace

namespace SmtpText {

QString noRecipients()
{
    return tr("Brak odbiorców wiadomości.");
}

QString badAddress(const QString &address)
{
    // The address goes between quotes, so an empty or blank address is still visible in the text.
    return tr("Nieprawidłowy adres e-mail: \"%1\".").arg(address);
}

QString unknownAuth(int value)
{
    // The raw index goes into the text, so a list with nothing selected shows as -1.
    return tr("Nie wybrano obsługiwanej metody uwierzytelniania (wartość %1).").arg(value);
}

QString unknownTls(int value)
{
    return tr("Nie wybrano obsługiwanego typu SSL (wartość %1).").arg(value);
}

QString connectFailed(const QString &host, int port, const QString &why)
{
    // The arg calls are chained because the port is an int, and the multi-argument arg overload
    // takes strings only. Each call replaces the lowest marker still left in the text.
    return tr("Nie można połączyć się z serwerem SMTP %1:%2. %3").arg(host).arg(port).arg(why);
}

QString connectTimeout(const QString &host, int port, int ms)
{
    return tr("Serwer SMTP %1:%2 nie przyjął połączenia w ciągu %3 s.")
        .arg(host)
        .arg(port)
        .arg(seconds(ms));
}

QString tlsFailed(const QString &why)
{
    return tr("Nie udało się nawiązać połączenia szyfrowanego (TLS) z serwerem SMTP. %1").arg(why);
}

QString tlsTimeout(int ms)
{
    return tr("Serwer SMTP nie nawiązał połączenia szyfrowanego (TLS) w ciągu %1 s.")
        .arg(seconds(ms));
}

QString greetingTimeout(int ms)
{
    return tr("Serwer SMTP nie przywitał się w ciągu %1 s od połączenia.").arg(seconds(ms));
}

QString replyTimeout(const QString &request, int ms)
{
    // Both values are substituted in one pass by the multi-argument arg. A percent sign inside the
    // request text is therefore never taken for a marker.
    return tr("Serwer SMTP nie odpowiedział na polecenie %1 w ciągu %2 s.")
        .arg(request, seconds(ms));
}

QString dataTimeout(int ms)
{
    return tr("Serwer SMTP nie potwierdził przyjęcia wiadomości w ciągu %1 s.").arg(seconds(ms));
}

QString writeStalled(int ms)
{
    return tr("Serwer SMTP przestał odbierać treść wiadomości (brak postępu przez %1 s).")
        .arg(seconds(ms));
}

QString connectionLost(const QString &request)
{
    return tr("Serwer SMTP przerwał połączenie (polecenie %1).").arg(request);
}

QString malformedReply(const QString &line)
{
    return tr("Nieprawidłowa odpowiedź serwera SMTP: \"%1\".").arg(line);
}

QString unexpectedReply(const QString &request, const QString &reply)
{
    // Same single-pass substitution as in replyTimeout, here for the command name and the server's
    // reply text.
    return tr("Serwer SMTP wysłał nieoczekiwaną odpowiedź (polecenie %1): %2").arg(request, reply);
}

QString greetingRefused(const QString &reply)
{
    return tr("Serwer SMTP odmówił obsługi połączenia: %1").arg(reply);
}

QString commandRefused(const QString &request, const QString &reply)
{
    return tr("Serwer SMTP odrzucił polecenie %1: %2").arg(request, reply);
}

QString serverClosing(const QString &reply)
{
    return tr("Serwer SMTP zamyka połączenie: %1").arg(reply);
}

QString noStartTls()
{
    return tr("Serwer SMTP nie oferuje STARTTLS, a w ustawieniach wybrano typ SSL \"Explicit "
              "(STARTTLS)\".");
}

QString noCommonAuth(const QString &announced)
{
    return tr("Serwer SMTP nie oferuje żadnej z obsługiwanych metod uwierzytelniania "
              "(oferuje: %1).")
        .arg(announced);
}

QString authRefused(const QString &mechanism, const QString &reply)
{
    return tr("Serwer SMTP odrzucił uwierzytelnienie (%1): %2").arg(mechanism, reply);
}

QString badChallenge(const QString &mechanism)
{
    return tr("Serwer SMTP wysłał nieprawidłowe wezwanie uwierzytelniania (%1).").arg(mechanism);
}

QString allRecipientsRefused(const QString &replies)
{
    return tr("Serwer SMTP odrzucił wszystkich odbiorców: %1").arg(replies);
}

QString dataRefused(const QString &reply)
{
    return tr("Serwer SMTP nie przyjął wiadomości: %1").arg(reply);
}

QString messageUnreadable(const QString &why)
{
    return tr("Nie można odczytać przygotowanej wiadomości: %1").arg(why);
}

// A size as people read it, with the exact count after it: "12,4 MB (12 998 001 B)". The unit
// symbol also spares the Polish plural of "bajt", which depends on the number's last digits.
static QString readableSize(qint64 bytes)
{
    // The Polish locale is fixed rather than taken from the system, so the decimal comma and
    // Polish digit grouping are used on any machine.
    const QLocale pl(QLocale::Polish, QLocale::Poland);
    QString exact = pl.toString(bytes) + QStringLiteral(" B");
    // Below 1 KiB only the exact count is given; for example, 512 gives "512 B".
    if (bytes < 1024)
        return exact;
    // From 1048576 bytes on, the value is given in MB, and from 1024 bytes in kB, both with one
    // decimal. For example, 1536 bytes gives 1,5 kB followed by the exact count in brackets.
    const bool mega = bytes >= 1024 * 1024;
    const double value = double(bytes) / (mega ? 1024.0 * 1024.0 : 1024.0);
    return pl.toString(value, 'f', 1) + (mega ? QStringLiteral(" MB (") : QStringLiteral(" kB (")) +
           exact + QLatin1Char(')');
}

QString messageTooLarge(qint64 size, qint64 limit)
{
    // Both the message size and the server's limit are formatted by readableSize and substituted
    // together in one pass.
    return tr("Wiadomość jest za duża dla serwera SMTP: ma %1, a serwer przyjmuje wiadomości do "
              "%2.")
        .arg(readableSize(size), readableSize(limit));
}

QString aborted()
{
    return tr("Wysyłka została przerwana.");
}

QString certificateUntrusted(const QString &host, int port, const QString &why)
{
    return tr("Certyfikat serwera SMTP %1:%2 nie jest zaufany (%3). Nic nie zostało wysłane.")
        .arg(host)
        .arg(port)
        .arg(why);
}

QString certificateRefused(const QString &host, int port)
{
    return tr("Nie wysłano: certyfikat serwera SMTP %1:%2 nie został uznany za zaufany.")
        .arg(host)
        .arg(port);
}

} // namespace SmtpText

namespace MailText {

QString attachmentUnreadable(const QString &name, const QString &why)
{
    return tr("Nie można odczytać załącznika \"%1\": %2").arg(name, why);
}

QString recipientsUnreadable(const QString &list)
{
    // Does the same UTF-8 conversion as the local tr, directly.
    return QString::fromUtf8("Niepoprawna składnia listy adresów odbiorców: %1").arg(list);
}

QString spoolFailed(const QString &why)
{
    return tr("Nie można przygotować wiadomości do wysłania: %1").arg(why);
}

} // namespace MailText
