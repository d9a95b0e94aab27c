// Small text and file helpers shared by several areas.

#include "fvar.h"
#include "storage/MailAddressList.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <chrono>

namespace {

// No UseUnicodePropertiesOption: \w and \s stay ASCII-only, so a Polish letter or a
// non-breaking space is never taken for a word character or a blank.
const QRegularExpression &angleAddressRe()
{
    static const QRegularExpression re(QStringLiteral("<\\s*([^<>]+)\\s*>"));
    return re;
}

const QRegularExpression &needsQuotingRe()
{
    static const QRegularExpression re(QStringLiteral("[^\\w\\-' ]"));
    return re;
}

constexpr qsizetype kMaxNameLength = 255;
// Longer than this, the part after the last dot is taken for part of the name, not its type.
constexpr qsizetype kMaxExtensionLength = 32;

// Cut before position n without splitting a surrogate pair.
qsizetype beforePair(const QString &text, qsizetype n)
{
    return n > 0 && n < text.size() && text.at(n - 1).isHighSurrogate() ? n - 1 : n;
}

// A name cut to the longest a file system takes loses the end of its stem, not its extension:
// the extension decides which program opens the file.
QString fitNameLength(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype ext = dot > 0 ? name.size() - dot : 0;
    if (ext == 0 || ext > kMaxExtensionLength)
        return name.left(beforePair(name, kMaxNameLength));
    return name.left(beforePair(name, kMaxNameLength - ext)) + name.mid(dot);
}

quint32 tickCount()
{
    using namespace std::chrono;
    return quint32(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

QString trimctl(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start).unicode() <= 32)
        ++start;
    while (end > start && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(start, end - start);
}

QString extractemail(const QString &text)
{
    const QRegularExpressionMatch m = angleAddressRe().match(text);
    if (m.hasMatch())
        return m.captured(1);
    return trimctl(text);
}

// Both read the text as the sender will (storage/MailAddressList.h): an item the check lets
// through is never read differently when the letter goes out.
bool isvalidemail(const QString &text)
{
    return parsemailbox(text).has_value();
}

bool isvalidemaillist(const QString &text)
{
    return parseaddresslist(text).has_value();
}

QString quotedisplayname(const QString &text)
{
    static const QString removed = QStringLiteral("()<>[]{}.,;:\\@\"");
    QString rest = trimctl(text);
    rest.removeIf([](QChar c) { return removed.contains(c); });
    if (needsQuotingRe().match(rest).hasMatch())
        return QLatin1Char('"') + rest + QLatin1Char('"');
    return rest;
}

QString base64url(const QString &base64)
{
    QString s = base64;
    s.remove(QLatin1String("\r\n"));
    s.replace(QLatin1Char('+'), QLatin1Char('-'));
    s.replace(QLatin1Char('/'), QLatin1Char('_'));
    s.remove(QLatin1Char('='));
    return trimctl(s);
}

QString safefilename(const QString &text, QChar c)
{
    static const QString forbidden = QStringLiteral("\"*/:<>?\\|");
    QString s = trimctl(text);
    for (QChar &ch : s)
        if (ch.unicode() < 32 || forbidden.contains(ch))
            ch = c;
    const auto chopDots = [&s] {
        while (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    };
    // A name too long is cut before the dots are seen to: its extension is found without the
    // dots at its end, and a cut that leaves ".." or a dot at the end is mended below.
    if (s.size() > kMaxNameLength) {
        chopDots();
        if (s.size() > kMaxNameLength)
            s = fitNameLength(s);
    }
    s.replace(QLatin1String(".."), QString(2, c));
    chopDots();
    if (s.isEmpty())
        s = QLatin1String("file") + c + QString::number(tickCount());
    return s;
}

QString randomletters(int n)
{
    QString s;
    s.reserve(qMax(n, 0));
    for (int i = 0; i < n; ++i)
        s.append(QChar(u'a' + QRandomGenerator::global()->bounded(26)));
    return s;
}

void deletedirtree(const QString &folder)
{
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        // A link is removed itself; following it would empty a folder outside the tree.
        if (entry.isDir() && !entry.isSymLink())
            deletedirtree(entry.filePath());
        else
            QFile::remove(entry.filePath());
    }
    QDir().rmdir(folder);
}

QString getappversion()
{
#if defined(TARNVEL_VERSION_MAJOR) && defined(TARNVEL_VERSION_MINOR)
    return QString::asprintf("%d.%d", int(TARNVEL_VERSION_MAJOR), int(TARNVEL_VERSION_MINOR));
#else
    return QString::asprintf("%d.%d", 65535, 65535);
#endif
}

QString mailboxaddress(int mbox_idx)
{
    return mbox_idx >= 0 && mbox_idx < skrzynki.size() ? skrzynki.at(mbox_idx).address : QString();
}

QString mailboxname(int mbox_idx)
{
    return mbox_idx >= 0 && mbox_idx < skrzynki.size() ? skrzynki.at(mbox_idx).name : QString();
}

void deletemailbox(QVector<TSkrzynka> &mailboxes, int index)
{
    if (index >= 0 && index < mailboxes.size())
        mailboxes.remove(index);
}
