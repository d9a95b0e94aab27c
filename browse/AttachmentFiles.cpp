#include "browse/AttachmentFiles.h"

#include "service/Resources.h"
#include "storage/fvar.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

constexpr int kMaxNameBytes = 255;

QJsonValue member(const QJsonValue &v, const char *name)
{
    return v.isObject() ? v.toObject().value(QLatin1String(name)) : QJsonValue();
}

bool invisible(char32_t ucs4)
{
    switch (QChar::category(ucs4)) {
    case QChar::Other_Control:
    case QChar::Other_Format: // among them the direction overrides that reverse a name
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// Every invisible character (and every half of a broken surrogate pair) becomes '_'.
QString withoutInvisible(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t ucs4 = QChar::surrogateToUcs4(c, text.at(i + 1));
            if (invisible(ucs4)) {
                out += QLatin1Char('_');
            } else {
                out += c;
                out += text.at(i + 1);
            }
            ++i;
            continue;
        }
        out += invisible(c.unicode()) ? QChar(u'_') : c;
    }
    return out;
}

// The extension from the last dot, or empty when the name has none (a leading dot marks a
// hidden name, not an extension).
qsizetype extensionStart(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? dot : -1;
}

// Cut before position n without splitting a surrogate pair.
qsizetype safeCut(const QString &text, qsizetype n)
{
    if (n > 0 && n < text.size() && text.at(n - 1).isHighSurrogate())
        --n;
    return n;
}

// The nearest boundary between two characters as the reader sees them, at or before (or after)
// position n: neither a surrogate pair nor a letter and its combining accent are parted.
qsizetype graphemeBoundary(const QString &text, qsizetype n, bool forward)
{
    n = std::clamp<qsizetype>(n, 0, text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(n);
    if (finder.isAtBoundary())
        return n;
    const qsizetype at = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
    return at >= 0 ? at : (forward ? text.size() : 0);
}

// The stem cut (never inside a surrogate pair) so that stem, suffix and extension together
// take at most 255 bytes in UTF-8, the limit of file names on common file systems.
QString joinFitting(QString stem, const QString &suffix, const QString &ext)
{
    const qsizetype room = kMaxNameBytes - suffix.toUtf8().size() - ext.toUtf8().size();
    while (!stem.isEmpty() && stem.toUtf8().size() > room)
        stem.truncate(safeCut(stem, stem.size() - 1));
    return stem + suffix + ext;
}

// A name too long for the file system loses the end of its stem, so that the extension (and
// with it the file's type) survives.
QString fitLength(const QString &name)
{
    if (name.toUtf8().size() <= kMaxNameBytes)
        return name;
    const qsizetype dot = extensionStart(name);
    const QString ext = dot >= 0 ? name.mid(dot) : QString();
    if (ext.isEmpty() || ext.toUtf8().size() > 32)
        return joinFitting(name, {}, {});
    return joinFitting(name.left(dot), {}, ext);
}

bool isDeviceName(const QString &name)
{
    static const QRegularExpression device(
        QStringLiteral("^(con|prn|aux|nul|com[0-9¹²³]|lpt[0-9¹²³])$"),
        QRegularExpression::CaseInsensitiveOption);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const QString base = (dot >= 0 ? name.left(dot) : name).trimmed();
    return device.match(base).hasMatch();
}

} // namespace

QVector<TMsgFileList> attachmentrecords(const QJsonArray &ja_att, int mbox_idx,
                                        const QString &messageid)
{
    QVector<TMsgFileList> out;
    out.reserve(ja_att.size());
    for (const QJsonValue &a : ja_att) {
        const QJsonValue fileMeta = member(member(a, "file"), "fileMetadata");
        TMsgFileList f;
        f.attachmentId = jsonText(member(a, "attachmentId"));
        f.filename = jsonText(member(fileMeta, "filename"));
        f.contentType = jsonText(member(fileMeta, "contentType"));
        f.size = jsonInteger(member(fileMeta, "size")).value_or(0);
        f.mbox_idx = mbox_idx;
        f.messageid = messageid;
        out.append(f);
    }
    return out;
}

bool isdanger(const QString &FileName)
{
    static const QSet<QString> dangerous = {
        // programs, scripts, macro documents, libraries and drivers, archives, disk images
        QStringLiteral(".exe"), QStringLiteral(".com"), QStringLiteral(".bat"),
        QStringLiteral(".cmd"), QStringLiteral(".scr"), QStringLiteral(".msi"),
        QStringLiteral(".msp"), QStringLiteral(".wsf"), QStringLiteral(".vbs"),
        QStringLiteral(".js"), QStringLiteral(".jse"), QStringLiteral(".ps1"),
        QStringLiteral(".psm1"), QStringLiteral(".sh"), QStringLiteral(".py"),
        QStringLiteral(".rb"), QStringLiteral(".docm"), QStringLiteral(".xlsm"),
        QStringLiteral(".pptm"), QStringLiteral(".jar"), QStringLiteral(".dll"),
        QStringLiteral(".sys"), QStringLiteral(".drv"), QStringLiteral(".iso"),
        QStringLiteral(".img"), QStringLiteral(".zip"), QStringLiteral(".rar"),
        QStringLiteral(".7z"), QStringLiteral(".hta"), QStringLiteral(".cpl"),
        QStringLiteral(".pif"), QStringLiteral(".gadget"),
        // what a Linux desktop runs or installs when asked to open it
        QStringLiteral(".desktop"), QStringLiteral(".appimage"), QStringLiteral(".run"),
        QStringLiteral(".deb"), QStringLiteral(".rpm")};
    const qsizetype dot = FileName.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && dangerous.contains(FileName.mid(dot).toLower());
}

bool startslikeprogram(const QByteArray &head)
{
    return head.startsWith("\x7f"
                           "ELF") ||
           head.startsWith("#!") || head.startsWith("MZ");
}

bool isdangerousfile(const QString &filename, const QByteArray &head)
{
    return isdanger(filename) || isdanger(attachmentfilename(filename)) || startslikeprogram(head);
}

QString ShortenFileName(const QString &FileName, int MaxLength)
{
    if (FileName.size() <= MaxLength)
        return FileName;
    static const QString ellipsis = QStringLiteral("…");
    const qsizetype room = MaxLength - ellipsis.size();
    if (room < 2)
        return FileName.left(graphemeBoundary(FileName, MaxLength, false));
    // The cut goes in the middle: the end of a name tells what the file is, and a caption that
    // lost "desktop" of "faktura.pdf.desktop" would pass a program off as a document.
    const qsizetype dot = extensionStart(FileName);
    const qsizetype ext = dot >= 0 ? FileName.size() - dot : 0;
    qsizetype tail = room / 2;
    if (ext > tail && ext < room)
        tail = ext; // the whole extension while a piece of the start still fits before it
    const qsizetype headEnd = graphemeBoundary(FileName, room - tail, false);
    const qsizetype tailStart = graphemeBoundary(FileName, FileName.size() - tail, true);
    return FileName.left(headEnd) + ellipsis + FileName.mid(tailStart);
}

QString visiblefilename(const QString &filename)
{
    return withoutInvisible(filename);
}

QString attachmentfilename(const QString &filename)
{
    // Fitted first: the cleaning below only replaces or removes characters, and cuts long
    // names at 255 characters without regard to the extension.
    QString name = safefilename(fitLength(withoutInvisible(trimctl(filename))), QLatin1Char('_'));
    // Windows drops blanks and dots at the end of a name; a name must not change on the way.
    while (name.endsWith(QLatin1Char(' ')) || name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name.isEmpty())
        name = safefilename(QString(), QLatin1Char('_'));
    if (isDeviceName(name))
        name.prepend(QLatin1Char('_'));
    return name;
}

QStringList distinctfilenames(const QStringList &names)
{
    QSet<QString> taken;
    for (const QString &n : names)
        taken.insert(n.toLower());
    QSet<QString> used;
    QStringList out;
    for (const QString &name : names) {
        QString result = name;
        if (used.contains(name.toLower())) {
            const qsizetype dot = extensionStart(name);
            const QString stem = dot >= 0 ? name.left(dot) : name;
            const QString ext = dot >= 0 ? name.mid(dot) : QString();
            for (int n = 2;; ++n) {
                result = joinFitting(stem, QStringLiteral(" (%1)").arg(n), ext);
                if (!used.contains(result.toLower()) && !taken.contains(result.toLower()))
                    break;
            }
        }
        used.insert(result.toLower());
        out << result;
    }
    return out;
}
