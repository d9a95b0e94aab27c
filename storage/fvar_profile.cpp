// One writer per storage folder, the folder's own key name, and files for the owner alone.

#include "fvar.h"

#include "SqlDb.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const char *const kSharedKeyTarget = "Tarnvel/DbKey";
const char *const kFolderFailed = "Nie mozna utworzyc katalogu konfiguracyjnego: %1";
const char *const kLockFailed = "Nie można zablokować folderu danych %1: %2";
const char *const kAlreadyRunning =
    "Program Tarnvel jest już uruchomiony z danymi z folderu:\r\n%1\r\n\r\n"
    "Nie udało się przywołać jego okna. Zamknij uruchomiony program albo poczekaj, aż się "
    "zakończy, i spróbuj ponownie.";

QString tr8(const char *text)
{
    return QString::fromUtf8(text);
}

// Links resolved in the part that exists, so that a folder has the same name before and after
// it is created.
QString canonicalOrClean(const QString &path)
{
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    while (!QFileInfo::exists(existing)) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        rest = existing.mid(slash) + rest;
        existing.truncate(slash);
    }
    return QFileInfo(existing).canonicalFilePath() + rest;
}

// Held until the process ends: while it is held, no other process writes this folder.
struct HeldLock
{
    QString folder;
    std::unique_ptr<QLockFile> lock;
};

HeldLock &heldLock()
{
    static HeldLock held;
    return held;
}

// A lock file that names no process - cut short by a power failure - would keep every later
// start out for good. One that has stayed unreadable for a while is removed; a younger one may
// be a start in progress that is about to write its process id.
bool unreadableOldLock(const QLockFile &lock)
{
    qint64 pid = 0;
    QString host, app;
    if (lock.getLockInfo(&pid, &host, &app))
        return false;
    const QString path = lock.fileName();
    const QDateTime changed = QFileInfo(path).lastModified();
    return changed.isValid() && changed.secsTo(QDateTime::currentDateTime()) > 10 &&
           QFile::remove(path);
}

} // namespace

QString defaultstoragefolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QLatin1String("/Tarnvel");
}

QString canonicalstoragefolder()
{
    return canonicalOrClean(storagefolder());
}

QString sharedkeytarget()
{
    return QLatin1String(kSharedKeyTarget);
}

QString dbkeytarget()
{
    const QString folder = canonicalstoragefolder();
    // Installations from before folders had keys of their own keep the entry they have.
    if (folder == canonicalOrClean(defaultstoragefolder()))
        return sharedkeytarget();
    const QByteArray digest =
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex();
    return sharedkeytarget() + QLatin1Char('-') + QString::fromLatin1(digest.left(16));
}

bool makeprivatefolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
#ifdef Q_OS_UNIX
    // Mailboxes' private keys live here: nobody else on the computer may even list them. The
    // owner's own rights stay as they are (a folder made read-only stays so).
    const QByteArray native = QFile::encodeName(folder);
    struct stat st
    {
    };
    if (::stat(native.constData(), &st) != 0)
        return false;
    return (st.st_mode & 0077) == 0 || ::chmod(native.constData(), st.st_mode & 0700) == 0;
#else
    return true;
#endif
}

void makeprivatefile(const QString &path)
{
#ifdef Q_OS_UNIX
    if (path.isEmpty() || path.startsWith(QLatin1Char(':')))
        return; // SQLite's names for databases that are not files
    const QByteArray native = QFile::encodeName(path);
    // Created with the owner's rights from the start: SQLite gives its journals the rights of
    // the database file, so they follow.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0)
        ::close(fd);
    struct stat st
    {
    };
    if (::stat(native.constData(), &st) == 0 && (st.st_mode & 0077) != 0)
        ::chmod(native.constData(), st.st_mode & 0700);
#else
    Q_UNUSED(path);
#endif
}

StorageLock lockstorage(QString *error)
{
    const QString folder = storagefolder();
    if (!makeprivatefolder(folder)) {
        if (error)
            *error = tr8(kFolderFailed).arg(folder);
        return StorageLock::Failed;
    }
    const QString canonical = canonicalstoragefolder();
    HeldLock &held = heldLock();
    if (held.lock && held.folder == canonical)
        return StorageLock::Taken;
    held.lock.reset();
    held.folder.clear();

    auto lock = std::make_unique<QLockFile>(canonical + QLatin1String("/tarnvel.lock"));
    // A live owner keeps its lock however long it runs; only a lock whose process is gone is
    // stale.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0) && lock->error() == QLockFile::LockFailedError &&
        unreadableOldLock(*lock))
        lock->tryLock(0);
    if (!lock->isLocked()) {
        if (lock->error() == QLockFile::LockFailedError)
            return StorageLock::HeldElsewhere;
        if (error)
            *error = tr8(kLockFailed)
                         .arg(QDir::toNativeSeparators(canonical),
                              lock->error() == QLockFile::PermissionError
                                  ? QStringLiteral("brak uprawnień")
                                  : QStringLiteral("nieznany błąd"));
        return StorageLock::Failed;
    }
    makeprivatefile(canonical + QLatin1String("/tarnvel.lock"));
    held.folder = canonical;
    held.lock = std::move(lock);
    return StorageLock::Taken;
}

void unlockstorage()
{
    heldLock().lock.reset();
    heldLock().folder.clear();
}

QString alreadyrunningtext()
{
    return tr8(kAlreadyRunning).arg(QDir::toNativeSeparators(canonicalstoragefolder()));
}

void requirestoragelock()
{
    QString error;
    switch (lockstorage(&error)) {
    case StorageLock::Taken:
        return;
    case StorageLock::HeldElsewhere:
        throw StorageError(alreadyrunningtext());
    case StorageLock::Failed:
        throw StorageError(error);
    }
}
