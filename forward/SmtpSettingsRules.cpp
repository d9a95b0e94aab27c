/*
 * Checks the SMTP settings form field by field in a fixed order and returns only the first
 * problem, with the field to focus and a message for the user; an empty result means every check
 * passed. Host, subject, login and password must be non-blank after trimming, the port must parse
 * to 1 through 65535, the sender must match the address pattern, and the authentication and TLS
 * choices must not be negative.
 */
#include "forward/SmtpSettingsRules.h"

#include <QRegularExpression>

namespace {

bool validSender(const QString &address)
{
    // Anchored as a whole: a "$" alone would let a line break through after the domain.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}")));
    return pattern.match(address).hasMatch();
}

} // namespace

int smtpPortNumber(const QString &text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    // "587" gives 587; "0", "70000", "abc" and "" give 0, which callers treat as invalid.
    return ok && port >= 1 && port <= 65535 ? port : 0;
}

SmtpSettingsCheck checkSmtpSettings(const SmtpSettingsForm &form)
{
    using F = SmtpSettingsField;
    if (form.host.trimmed().isEmpty())
        return {F::Host, QStringLiteral("Pole \"SMTP Host\" nie może być puste.\r\nNależy podać "
                                        "adres serwera poczty wychodzącej.")};
    if (smtpPortNumber(form.port) == 0)
        return {F::Port, QStringLiteral("Błędna wartość pola \"Port\".\r\nNależy podać numer "
                                        "portu serwera poczty wychodzącej.")};
    if (!validSender(form.from))
        return {F::From, QStringLiteral("Nieprawidłowy adres email pola \"Nadawca\".\r\nNależy "
                                        "podać prawidłowy adres nadawcy wiadomości.")};
    if (form.subject.trimmed().isEmpty())
        return {F::Subject, QStringLiteral("Pole \"Temat\" nie może być puste.\r\nNależy podać "
                                           "wzorzec tematu wiadomości.")};
    if (form.username.trimmed().isEmpty())
        return {F::Username, QStringLiteral("Pole \"Login\" nie może być puste.\r\nNależy podać "
                                            "nazwę użytkownika/login.")};
    if (form.password.trimmed().isEmpty())
        return {F::Password, QStringLiteral("Pole \"Hasło\" nie może być puste.\r\nNależy podać "
                                            "nazwę użytkownika/login.")};
    // Only negative values are refused here; a value above the known range is refused later by
    // SmtpSession::start.
    if (form.authType < 0)
        return {F::Auth, QStringLiteral("Nie wybrano sposobu autentykacji.\r\nNależy wybrać "
                                        "odpowiedną metodę z menu.")};
    if (form.tlsType < 0)
        return {F::Tls,
                QStringLiteral("Nie wybrano typu SSL.\r\nNależy wybrać odpowiedną metodę z menu.")};
    // A default result, meaning no field failed.
    return {};
}
