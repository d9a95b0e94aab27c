#include "browse/PrivateFiles.h"

#include "storage/TarnvelError.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const char *const FolderRefusedText = "Nie można użyć folderu tymczasowego %1: %2";
const char *const NotAFolderText = "to nie jest zwykły folder, lecz na przykład dowiązanie.";
const char *const OthersFolderText = "należy do innego użytkownika.";
const char *const FileErrorText = "Nie można zapisać pliku %1: %2";
// Less free room than one piece of a write: what refused the write was the lack of it.
constexpr qint64 kLittleRoom = 64 * 1024;
const char *const DiskFullText = "Brak miejsca na dysku: nie zapisano pliku %1 (%2).";
const char *const BadNameText = "Nieprawidłowa nazwa pliku: %1";

[[noreturn]] void refuseFolder(const QString &path, const QString &why)
{
    throw TarnvelError(
        QString::fromUtf8(FolderRefusedText).arg(QDir::toNativeSeparators(path), why));
}

// A full disk must not read as any failed write: the user can do something about it. Qt
// gives the system's text for the error, but a write the file system took only in part
// leaves it without one; then the free room of the folder tells.
[[noreturn]] void fileError(const QString &path, QString why, const QString &folder = QString())
{
    bool full = why == qt_error_string(ENOSPC);
#ifdef EDQUOT
    full = full || why == qt_error_string(EDQUOT);
#endif
    if (!full && !folder.isEmpty()) {
        const QStorageInfo room(folder);
        if (room.isValid() && room.bytesAvailable() < kLittleRoom) {
            full = true;
            why = qt_error_string(ENOSPC);
        }
    }
    throw TarnvelError(QString::fromUtf8(full ? DiskFullText : FileErrorText)
                           .arg(QDir::toNativeSeparators(path), why));
}

constexpr QFileDevice::Permissions kExecute =
    QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;

QStringList &publishedFiles()
{
    static QStringList files;
    return files;
}

} // namespace

void removepublishedfiles()
{
    for (const QString &path : std::as_const(publishedFiles()))
        QFile::remove(path);
    publishedFiles().clear();
}

int removestalefiles(const QString &folder, qint64 maxAgeSecs)
{
    const QDateTime limit = QDateTime::currentDateTimeUtc().addSecs(-maxAgeSecs);
    int removed = 0;
    // Plain files only, links included as links: nothing outside the folder is touched.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        if (file.lastModified().toUTC() < limit && QFile::remove(file.filePath()))
            ++removed;
    }
    return removed;
}

QString tempfolder()
{
    const QString temp = qEnvironmentVariable("TEMP");
    return temp.isEmpty() ? QDir::tempPath() : QDir::cleanPath(temp);
}

QString privatetempfolder()
{
#ifdef Q_OS_UNIX
    return privatefolderunder(tempfolder(), uint(::geteuid()));
#else
    return privatefolderunder(tempfolder(), 0);
#endif
}

QString privatefolderunder(const QString &base, uint owner)
{
#ifdef Q_OS_UNIX
    const QString path = base + QStringLiteral("/tarnvel-%1").arg(owner);
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        refuseFolder(path, QString::fromLocal8Bit(std::strerror(errno)));
    // lstat: a link to a folder is refused, whoever owns its target.
    struct stat st
    {
    };
    if (::lstat(native.constData(), &st) != 0)
        refuseFolder(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(st.st_mode))
        refuseFolder(path, QString::fromUtf8(NotAFolderText));
    if (st.st_uid != owner)
        refuseFolder(path, QString::fromUtf8(OthersFolderText));
    if ((st.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0)
        refuseFolder(path, QString::fromLocal8Bit(std::strerror(errno)));
    return path;
#else
    // The temporary folder of Windows belongs to the user already.
    Q_UNUSED(owner);
    const QString path = base + QStringLiteral("/Tarnvel");
    if (!QDir().mkpath(path))
        refuseFolder(path, QString());
    return path;
#endif
}

StagedFile::StagedFile(const QString &folder)
    : m_folder(folder), m_file(folder + QStringLiteral("/.tarnvel-XXXXXX.part"))
{
    if (!m_file.open())
        fileError(m_file.fileTemplate(), m_file.errorString());
}

QByteArray StagedFile::head(int n)
{
    m_file.flush();
    const qint64 pos = m_file.pos();
    m_file.seek(0);
    const QByteArray bytes = m_file.read(n);
    m_file.seek(pos);
    return bytes;
}

QString StagedFile::publish(const QString &name)
{
    const QString target = QDir(m_folder).filePath(name);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        QDir::cleanPath(QFileInfo(target).absolutePath()) !=
            QDir::cleanPath(QFileInfo(m_folder).absoluteFilePath()))
        throw TarnvelError(QString::fromUtf8(BadNameText).arg(name));
    if (!m_file.flush())
        fileError(target, m_file.errorString());
    // Removing a link removes the link; only our own folder holds the name, so nobody can
    // put another in its place before the rename.
    if (QFileInfo(target).isSymLink() || QFileInfo::exists(target))
        QFile::remove(target);
    if (!m_file.rename(target))
        fileError(target, m_file.errorString());
    m_file.setAutoRemove(false);
    publishedFiles() << target;
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return target;
}

void StagedFile::saveas(const QString &path)
{
    QSaveFile out(path);
    // Where no file can be made beside the chosen one, it is written in place.
    out.setDirectWriteFallback(true);
    if (!out.open(QIODevice::WriteOnly))
        fileError(path, out.errorString());
    m_file.flush();
    m_file.seek(0);
    while (!m_file.atEnd()) {
        const QByteArray chunk = m_file.read(1 << 20);
        if (chunk.isEmpty() && !m_file.atEnd())
            fileError(m_file.fileName(), m_file.errorString());
        if (out.write(chunk) != chunk.size())
            fileError(path, out.errorString(), QFileInfo(path).absolutePath());
    }
    if (!out.commit())
        fileError(path, out.errorString(), QFileInfo(path).absolutePath());
    const QFileDevice::Permissions perms = QFile::permissions(path);
    if (perms & kExecute)
        QFile::setPermissions(path, perms & ~kExecute);
}

void StagedFile::writeerror(const QString &name) const
{
    fileError(name.isEmpty() ? m_file.fileName() : name, m_file.errorString(), m_folder);
}
