/*
 * Parses addresses as users type them. parseaddresslist splits on commas outside double quotes,
 * keeping backslash escapes, and hands each item to parsemailbox. parsemailbox accepts a bare
 * address, or a name followed by one address in angle brackets. A quoted name is unescaped by
 * quotedName, an unquoted one must pass isPlainName, and every address must match isAddress in
 * full. formatmailbox goes the other way and checks its own output with parsemailbox, quoting the
 * name only when the plain form would not read back.
 */
#include "storage/MailAddressList.h"

#include "storage/fvar.h"

#include <QRegularExpression>

namespace {

bool isAsciiBlank(QChar c)
{
    // Space and the control codes 9 to 13 (tab, line feed, vertical tab, form feed, carriage
    // return); other Unicode spaces are not blanks here.
    return c == QLatin1Char(' ') || (c.unicode() >= 9 && c.unicode() <= 13);
}

// No UseUnicodePropertiesOption: \w is ASCII only, so an address with a Polish letter, which
// plain SMTP cannot carry, is refused here and not by the server in the middle of a run.
bool isAddress(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[\\w.-]+@[\\w.-]+\\.\\w{2,}$"));
    const QRegularExpressionMatch m = re.match(text);
    // "$" also matches before a final line feed.
    return m.hasMatch() && m.capturedLength(0) == text.size();
}

// A quoted name starting at text[*pos] == '"'; *pos ends after the closing quote.
std::optional<QString> quotedName(const QString &text, qsizetype *pos)
{
    QString name;
    for (qsizetype i = *pos + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return std::nullopt;
        // A backslash takes the next character literally, so "a\"b" gives a"b. A backslash in last
        // place is kept as text, and the quote then never closes.
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            name.append(text.at(++i));
        } else if (c == QLatin1Char('"')) {
            *pos = i + 1;
            return name;
        } else {
            name.append(c);
        }
    }
    return std::nullopt; // the quote never closes
}

bool isPlainName(const QString &name)
{
    static const QString refused = QStringLiteral("<>@;\",\r\n");
    for (QChar c : name)
        if (refused.contains(c))
            return false;
    return true;
}

} // namespace

std::optional<MailAddress> parsemailbox(const QString &item)
{
    const QString text = trimctl(item);
    if (text.isEmpty())
        return std::nullopt;
    qsizetype open = -1;
    QString name;
    if (text.startsWith(QLatin1Char('"'))) {
        qsizetype pos = 0;
        const std::optional<QString> quoted = quotedName(text, &pos);
        if (!quoted)
            return std::nullopt;
        while (pos < text.size() && isAsciiBlank(text.at(pos)))
            ++pos;
        if (pos >= text.size() || text.at(pos) != QLatin1Char('<'))
            return std::nullopt;
        name = *quoted;
        open = pos;
    } else {
        open = text.indexOf(QLatin1Char('<'));
        // With no "<" anywhere, the whole item must be one bare address, and the name stays empty.
        if (open < 0)
            return isAddress(text) ? std::optional<MailAddress>(MailAddress{{}, text})
                                   : std::nullopt;
        name = trimctl(text.left(open));
        if (!isPlainName(name))
            return std::nullopt;
    }
    // The address runs to the item's last character, which must be the one ">".
    if (!text.endsWith(QLatin1Char('>')))
        return std::nullopt;
    qsizetype from = open + 1;
    while (from < text.size() && isAsciiBlank(text.at(from)))
        ++from;
    // Drops the final ">" and any blanks after "<". Blanks just before ">" stay in the text and
    // make isAddress fail.
    const QString address = text.mid(from, text.size() - 1 - from);
    if (!isAddress(address))
        return std::nullopt;
    return MailAddress{name, address};
}

std::optional<QList<MailAddress>> parseaddresslist(const QString &text)
{
    QList<MailAddress> out;
    if (text.isEmpty())
        return out;
    QString item;
    bool quoted = false;
    auto take = [&]() -> bool {
        const std::optional<MailAddress> a = parsemailbox(item);
        item.clear();
        if (a)
            out.append(*a);
        return a.has_value();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Inside quotes, an escaped character is copied together with its backslash so that
        // parsemailbox can unescape it. An escaped quote or comma therefore neither toggles
        // quoting nor splits the item.
        if (quoted && c == QLatin1Char('\\') && i + 1 < text.size()) {
            item.append(c);
            item.append(text.at(++i));
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char(',')) {
            if (!take())
                return std::nullopt;
            continue;
        }
        item.append(c);
    }
    // The last item is taken after the loop, so a final comma leaves an empty item, which
    // parsemailbox refuses.
    if (!take())
        return std::nullopt;
    return out;
}

QString formatmailbox(const QString &name, const QString &address)
{
    QString shown = trimctl(name);
    const QString item = shown + QStringLiteral(" <") + address + QLatin1Char('>');
    const std::optional<MailAddress> back = parsemailbox(item);
    // Only the address is compared on the way back. "Kowalski, Jan" fails isPlainName because of
    // its comma, so it gets quoted, while "Jan Kowalski" stays plain.
    if (shown.isEmpty() || (back && back->address == address))
        return item;
    shown.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    shown.replace(QLatin1Char('"'), QLatin1String("\\\""));
    // Line breaks are dropped rather than escaped, so the quoted result stays on one line.
    shown.remove(QLatin1Char('\r'));
    shown.remove(QLatin1Char('\n'));
    return QLatin1Char('"') + shown + QStringLiteral("\" <") + address + QLatin1Char('>');
}
