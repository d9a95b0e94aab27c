#include "forward/RecipientRules.h"

#include "storage/fvar.h"

QString appendpick(const QString &pick, const QString &name, const QString &email)
{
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
