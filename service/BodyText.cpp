#include "service/BodyText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

bool isJsonSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The index just past the string literal that starts at i (a quote), or the text's end when
// it is not closed.
qsizetype stringEnd(const QString &t, qsizetype i)
{
    for (++i; i < t.size(); ++i) {
        if (t[i] == u'\\')
            ++i;
        else if (t[i] == u'"')
            return i + 1;
    }
    return t.size();
}

// The index just past the JSON value that starts at i; a value cut off ends with the text.
qsizetype valueEnd(const QString &t, qsizetype i)
{
    if (i >= t.size())
        return i;
    if (t[i] == u'"')
        return stringEnd(t, i);
    if (t[i] == u'{' || t[i] == u'[') {
        int depth = 0;
        while (i < t.size()) {
            const QChar c = t[i];
            if (c == u'"') {
                i = stringEnd(t, i);
                continue;
            }
            if (c == u'{' || c == u'[')
                ++depth;
            else if ((c == u'}' || c == u']') && --depth == 0)
                return i + 1;
            ++i;
        }
        return i;
    }
    while (i < t.size() && !isJsonSpace(t[i]) && t[i] != u',' && t[i] != u'}' && t[i] != u']')
        ++i;
    return i;
}

bool isTokenMemberName(QStringView literal)
{
    static const QStringList names{QStringLiteral("access_token"), QStringLiteral("refresh_token"),
                                   QStringLiteral("id_token")};
    if (literal.size() < 2 || !literal.endsWith(u'"'))
        return false;
    QString name = literal.mid(1, literal.size() - 2).toString();
    // A name written with escapes (access\u005ftoken) is still that name.
    if (name.contains(u'\\')) {
        const std::optional<QJsonValue> v = parseJsonBody(literal.toUtf8());
        if (!v || !v->isString())
            return false;
        name = v->toString();
    }
    return names.contains(name);
}

} // namespace

std::optional<QJsonValue> parseJsonBody(const QByteArray &body)
{
    qsizetype first = 0;
    while (first < body.size() && isJsonSpace(QLatin1Char(body[first])))
        ++first;
    QJsonParseError err{};
    if (first < body.size() && (body[first] == '{' || body[first] == '[')) {
        const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
        if (err.error != QJsonParseError::NoError || doc.isNull())
            return std::nullopt;
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    }
    // Qt parses only objects and arrays at the top; a scalar is read as the one element of an
    // array. Exactly one: "1,2" would otherwise pass as two.
    const QJsonDocument doc = QJsonDocument::fromJson('[' + body + ']', &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

QString maskTokens(const QString &text)
{
    static const QString mask = QStringLiteral("\"***\"");
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != u'"') {
            out += text[i++];
            continue;
        }
        const qsizetype end = stringEnd(text, i);
        const QStringView literal = QStringView(text).mid(i, end - i);
        out += literal;
        i = end;
        if (!isTokenMemberName(literal))
            continue;
        qsizetype j = i;
        while (j < text.size() && isJsonSpace(text[j]))
            ++j;
        if (j >= text.size() || text[j] != u':')
            continue; // a value, not a member name
        ++j;
        while (j < text.size() && isJsonSpace(text[j]))
            ++j;
        const qsizetype v = valueEnd(text, j);
        if (v == j)
            continue;
        out += QStringView(text).mid(i, j - i);
        out += mask;
        i = v;
    }
    static const QRegularExpression bearer(QStringLiteral("\\b(Bearer)\\s+[^\\s\",;]+"),
                                           QRegularExpression::CaseInsensitiveOption);
    out.replace(bearer, QStringLiteral("\\1 ***"));
    return out;
}

QString cutForDisplay(const QString &text, int maxChars)
{
    if (text.size() <= maxChars)
        return text;
    qsizetype cut = maxChars;
    // Never half a character that takes two UTF-16 units.
    if (cut > 0 && text[cut - 1].isHighSurrogate())
        --cut;
    return text.left(cut) + QStringLiteral("…");
}

QString shownText(const QString &serverText)
{
    return cutForDisplay(maskTokens(serverText));
}

QString shownBody(const QByteArray &body)
{
    return shownText(QString::fromUtf8(body));
}
