// Process-wide state, the storage folder and the database key.

#include "fvar.h"

#include "ConfigSchema.h"
#include "SecretStore.h"
#include "SqlDb.h"
#include "Tf1.h"
#include "UiHooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

Tf1 *f1 = nullptr;
QVector<TSkrzynka> skrzynki;
QString configfile;
QString maindbfile;
Tsmtpcfg smtpcfg;
Twinstate winstate;
QString appversion;
QString dbkey;

namespace {

const char *const kKeyUser = "sqlite";

const char *const kKeyInitFailed = "Nie udalo sie zainicjalizowac klucza szyfrowania baz danych.";
const char *const kWriteFailed = "Nie udalo sie zapisac klucza w menedzerze poswiadczen Windows.";
const char *const kWriteFailedCaption = "Tarnvel - blad";
const char *const kReadBackFailed =
    "Zapisany klucz nie zgadza sie z odczytanym z menedzera poswiadczen.\r\n"
    "Mozliwa przyczyna: blad WinAPI lub konflikt z innym oprogramowaniem.";
const char *const kReadBackCaption = "Tarnvel - blad zapisu klucza";
const char *const kResetQuestion =
    "Nie mozna odszyfrować plików konfiguracyjnych.\r\n"
    "Możliwe przyczyny: usunięty klucz Windows, inny użytkownik systemu,\r\n"
    "zmienione pliki bazy danych lub błąd szyfrowania.\r\n\r\n"
    "Zresetować konfigurację? Uwaga: cala konfiguracja zostanie utracona.";
const char *const kResetCaption = "Tarnvel - blad deszyfrowania";
const char *const kRecreateQuestion =
    "Nie można odczytać bazy danych programu (tarnvel.db).\r\n"
    "Możliwe przyczyny: uszkodzony lub zmieniony plik bazy danych.\r\n\r\n"
    "Utworzyć ją od nowa? Uwaga: pamięć podręczna wiadomości, historia przekazań\r\n"
    "i książka adresowa zostaną utracone. Skrzynki z kluczami i ustawienia pozostaną.";
const char *const kRecreateCaption = "Tarnvel - uszkodzona baza danych";
const char *const kDataNotRemoved = "Nie można usunąć pliku bazy danych %1: %2";

QString tr8(const char *text)
{
    return QString::fromUtf8(text);
}

// A database file and the journal SQLite may have left beside it: a stale journal next to a
// new file of the same name would be played back into it. False when the file stays.
bool removeDatabaseFile(const QString &path, QString *error = nullptr)
{
    if (path.isEmpty())
        return true;
    QFile file(path);
    if (file.exists() && !file.remove()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QFile::remove(path + QLatin1String("-journal"));
    return true;
}

// The question, followed by the database layer's own words for what went wrong.
QString withError(const char *question, const QString &error)
{
    QString text = tr8(question);
    if (!error.isEmpty())
        text += QLatin1String("\r\n\r\n") + error;
    return text;
}

// The key of the shared entry when it opens this folder's config.bin: a folder other than the
// default one, used before folders had keys of their own, was encrypted with it. Empty when
// there is no such file or the key does not open it.
QString adoptableSharedKey()
{
    const QFileInfo config(configfile);
    if (configfile.isEmpty() || !config.isFile() || config.size() == 0)
        return QString();
    QString user, secret;
    if (!readcredential(sharedkeytarget(), &user, &secret) || secret.isEmpty())
        return QString();
    try {
        SqlDb db;
        db.open(configfile, secret);
        db.scalar(QStringLiteral("SELECT 1 FROM config LIMIT 1"));
    } catch (const StorageError &) {
        return QString();
    }
    return secret;
}

} // namespace

const char *const kSecretStoreUnavailable =
    "Systemowy magazyn haseł jest niedostępny lub zablokowany.\r\n"
    "Odblokuj go i uruchom program ponownie.";

QString storagefolder()
{
    QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!base.endsWith(QLatin1Char('/')) && !base.endsWith(QDir::separator()))
        base += QLatin1Char('/');
    return base + QLatin1String("Tarnvel");
}

QString randomhexkey(int n)
{
    QByteArray bytes(qMax(n, 0), Qt::Uninitialized);
    // The operating system's generator; Qt ends the process rather than hand out weak bytes.
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toHex().toUpper());
}

bool readcredential(const QString &target, QString *user, QString *secret)
{
    const SecretReadResult found = secretStore().read(target);
    // A locked or unreachable store is never "no key": a new key would overwrite the one that
    // opens the user's intact databases.
    if (found.status == SecretStatus::Unavailable) {
        QString text = tr8(kSecretStoreUnavailable);
        if (!found.error.isEmpty())
            text += QLatin1String("\r\n") + found.error;
        throw SecretStoreUnavailable(text);
    }
    const bool ok = found.status == SecretStatus::Ok;
    *user = ok ? found.user : QString();
    *secret = ok ? found.secret : QString();
    return ok;
}

bool writecredential(const QString &target, const QString &user, const QString &secret)
{
    return secretStore().write(target, user, secret) == SecretStatus::Ok;
}

bool ensuredbkey()
{
    const QString target = dbkeytarget();
    QString user, secret;
    if (readcredential(target, &user, &secret) && !secret.isEmpty()) {
        dbkey = secret;
        return true;
    }

    // A key that did not reach the store must not stay in use: a database created under it
    // could never be opened again. The shared entry itself stays: another folder may need it.
    QString fresh;
    if (target != sharedkeytarget())
        fresh = adoptableSharedKey();
    if (fresh.isEmpty())
        fresh = randomhexkey(32);
    if (!writecredential(target, QLatin1String(kKeyUser), fresh)) {
        uiHooks().systemBox(tr8(kWriteFailed), tr8(kWriteFailedCaption), SysBoxIcon::Error);
        return false;
    }
    bool readBack = false;
    try {
        readBack = readcredential(target, &user, &secret) && secret == fresh;
    } catch (const SecretStoreUnavailable &) {
        // gone again right after the write: the key is as good as unstored
    }
    if (!readBack) {
        uiHooks().systemBox(tr8(kReadBackFailed), tr8(kReadBackCaption), SysBoxIcon::Error);
        return false;
    }
    dbkey = fresh;
    return true;
}

QString getdbkey()
{
    if (dbkey.isEmpty())
        ensuredbkey();
    return dbkey;
}

bool deletedbkey()
{
    return secretStore().remove(dbkeytarget()) == SecretStatus::Ok;
}

void initstorage()
{
    const QString folder = storagefolder();
    configfile = folder + QLatin1String("/config.bin");
    maindbfile = folder + QLatin1String("/tarnvel.db");

    // Before the key: another instance starting at the same moment must neither make a second
    // key nor remove the files this one creates.
    requirestoragelock();

    // A key that cannot be kept is a fault of the secret store; resetting the storage would
    // only destroy the files and fail the same way again.
    if (!ensuredbkey())
        throw SecretStoreUnavailable(tr8(kKeyInitFailed));

    SqlDb db;
    // An empty file is an empty database to SQLite and holds nothing to keep: it is created
    // like a missing one rather than failing the verification for a table it never had.
    const QFileInfo config(configfile);
    if (config.exists() && !(config.isFile() && config.size() == 0)) {
        db.open(configfile, dbkey);
        db.scalar(QStringLiteral("SELECT 1 FROM config LIMIT 1"));
        return;
    }
    try {
        db.open(configfile, dbkey);
        // One transaction: a file left half-filled would pass the verification next time and
        // miss default rows for good.
        inTransaction(db, [&] {
            db.execScript(configTableSql());
            db.execScript(configDefaultRowsSql());
        });
    } catch (...) {
        db.close();
        removeDatabaseFile(configfile);
        throw;
    }
}

bool resetstorage()
{
    // The store refusing to delete means it is locked or gone: then the files must stay, or the
    // data would be lost with nothing gained. Only this folder's key goes: the entries of other
    // folders open other files.
    if (secretStore().remove(dbkeytarget()) == SecretStatus::Unavailable)
        return false;
    dbkey.clear();
    if (f1)
        f1->FDConnection1.close();
    if (QFile::exists(configfile))
        removeDatabaseFile(configfile);
    if (QFile::exists(maindbfile))
        removeDatabaseFile(maindbfile);
    try {
        return ensuredbkey();
    } catch (const SecretStoreUnavailable &) {
        return false; // the next attempt meets the same store and reports it
    }
}

bool askresetstorage(const QString &error)
{
    if (!uiHooks().systemAsk(withError(kResetQuestion, error), tr8(kResetCaption),
                             SysBoxIcon::Warning))
        return false;
    resetstorage();
    return true;
}

bool askrecreatedatadb(const QString &error)
{
    return uiHooks().systemAsk(withError(kRecreateQuestion, error), tr8(kRecreateCaption),
                               SysBoxIcon::Warning);
}

void recreatedatadb()
{
    if (f1)
        f1->FDConnection1.close();
    QString error;
    if (!removeDatabaseFile(maindbfile, &error))
        throw StorageError(tr8(kDataNotRemoved).arg(maindbfile, error));
}
