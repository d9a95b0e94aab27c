/*
 * Reads the configured sender into a name and an address, and a recipient list through the shared
 * parser. A list that parser refuses becomes an empty list.
 */
#include "MailAddresses.h"

#include "storage/fvar.h"

namespace {

QString unquote(const QString &name)
{
    QString s = trimctl(name);
    // Only a name wrapped in quotes is unescaped: each backslash is dropped and the character
    // after it kept, so "a\"b" gives a"b.
    if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"'))) {
        const QString inner = s.mid(1, s.size() - 2);
        s.clear();
        for (qsizetype i = 0; i < inner.size(); ++i) {
            if (inner.at(i) == QLatin1Char('\\') && i + 1 < inner.size())
                ++i;
            s.append(inner.at(i));
        }
    }
    return s;
}

} // namespace

MailAddress parseMailbox(const QString &item)
{
    const QString text = trimctl(item);
    const qsizetype open = text.lastIndexOf(QLatin1Char('<'));
    const qsizetype close = text.lastIndexOf(QLatin1Char('>'));
    if (open >= 0 && close > open)
        return {unquote(text.left(open)), trimctl(text.mid(open + 1, close - open - 1))};
    return {QString(), text};
}

QList<MailAddress> parseAddressList(const QString &text)
{
    return parseaddresslist(text).value_or(QList<MailAddress>());
}
