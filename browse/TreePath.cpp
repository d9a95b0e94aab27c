/*
 * Names tree nodes by path: each text loses its counts and the texts are joined with backslashes,
 * and nodePathParts splits such a path again for a part-by-part search.
 */
#include "browse/TreePath.h"

#include <QRegularExpression>

const QString kSelectedLine = QStringLiteral("Selected=");
const QString kExpandedLine = QStringLiteral("Expanded=");

namespace {
const QChar kSeparator = QLatin1Char('\\');
}

QString textWithoutCounts(const QString &text)
{
    // Static, so the pattern is built only once; "Inbox (3/10)" becomes "Inbox".
    static const QRegularExpression counts(QStringLiteral(" \\([^)]*\\)"));
    return QString(text).remove(counts);
}

QString nodePathOf(const QStringList &textsFromTop)
{
    QStringList parts;
    parts.reserve(textsFromTop.size());
    for (const QString &t : textsFromTop)
        parts << textWithoutCounts(t);
    return parts.join(kSeparator);
}

QStringList nodePathParts(const QString &path)
{
    if (path.isEmpty())
        return {};
    return path.split(kSeparator);
}
