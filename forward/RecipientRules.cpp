#include "forward/RecipientRules.h"

#include "storage/MailAddressList.h"
#include "storage/fvar.h"

QString appendpick(const QString &pick, const QString &name, const QString &email)
{
    // The book keeps the address as typed, which may already carry a name in brackets: the
    // pick then takes the bare address, or the list would nest one pair of brackets in
    // another. The book's name goes first; the typed one only stands in for a missing name.
    if (const std::optional<MailAddress> typed = parsemailbox(email))
        return pick + QStringLiteral(", ") +
               formatmailbox(trimctl(name).isEmpty() ? typed->name : name, typed->address);
    return pick + QStringLiteral(", ") + name + QStringLiteral(" <") + email + QLatin1Char('>');
}

QString trimpicked(const QString &text)
{
    auto strip = [](QChar c) {
        return c == QLatin1Char(';') || c == QLatin1Char(' ') || c == QLatin1Char(',');
    };
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && strip(text.at(from)))
        ++from;
    while (to > from && strip(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

RecipientsCheck checkrecipients(const QString &to, const QString &cc)
{
    if (trimctl(to).isEmpty())
        return {RecipientField::To, QStringLiteral("Pole \"Obiorca\" nie może być puste.")};
    if (!isvalidemaillist(to))
        return {RecipientField::To,
                QStringLiteral("Niepoprawna składnia adresu email w polu \"Obiorca\".")};
    if (!isvalidemaillist(cc))
        return {RecipientField::Cc,
                QStringLiteral("Niepoprawna składnia adresu email w polu \"Kopa dla\".")};
    return {};
}
