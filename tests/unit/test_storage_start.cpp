// The start-up of the storage when something is wrong with the files: which failures may lead
// to deleting anything, and what is asked first. Real SQLCipher files, a fake secret store,
// the questions answered and recorded through the UI hooks.

#include "storage/SqlDb.h"
#include "storage/Tf1.h"
#include "test_storage_util.h"
#include "tests/support/ReadOnlyFolder.h"

#include <QLockFile>
#include <QProcess>
#include <QtTest>

#include <sys/stat.h>

namespace {

const QString kNotADatabase = QStringLiteral("file is encrypted or is not a database");
const QString kResetText = QString::fromUtf8(
    "Nie mozna odszyfrować plików konfiguracyjnych.\r\nMożliwe przyczyny: usunięty klucz "
    "Windows, inny użytkownik systemu,\r\nzmienione pliki bazy danych lub błąd szyfrowania."
    "\r\n\r\nZresetować konfigurację? Uwaga: cala konfiguracja zostanie utracona.");
const QString kRecreateCaption = QString::fromUtf8("Tarnvel - uszkodzona baza danych");

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A normal first start that leaves a mailbox in config.bin and a contact in tarnvel.db, both
// closed again as at the end of a run.
void runOnce()
{
    startstorage();
    f1->FDConnection1.exec(
        QStringLiteral("INSERT INTO contacts (name, email) VALUES ('Jan', 'jan@example.pl')"));
    f1->FDConnection1.close();
    TSkrzynka m;
    m.name = QStringLiteral("Urząd");
    m.keyprv = QStringLiteral("-----BEGIN ENCRYPTED PRIVATE KEY-----\r\nMIIF\r\n");
    skrzynki = {m};
    savemailboxes();
    skrzynki.clear();
    dbkey.clear(); // the next start is a new process
}

// What must survive a start-up that fails for a reason a reset cannot mend.
struct Snapshot
{
    QByteArray config, data;
    QString key;
    static Snapshot take(const StorageFixture &fx)
    {
        return {StorageFixture::fileBytes(fx.dir.configFile()),
                StorageFixture::fileBytes(fx.dir.dataFile()),
                fx.store->items.value(dbkeytarget()).second};
    }
};

} // namespace

class TestStorageStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void failuresThatDeleteNothing_data();
    void failuresThatDeleteNothing();
    void damagedDataFileAlone_data();
    void damagedDataFileAlone();
    void damagedConfigOffersFullReset_data();
    void damagedConfigOffersFullReset();
    void oneWriterPerFolder();
    void filesForTheOwnerAlone();
};

void TestStorageStart::cleanup()
{
    delete f1;
    f1 = nullptr;
}

void TestStorageStart::failuresThatDeleteNothing_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("config.bin busy") << "config busy" << 5 << "database is locked";
    QTest::newRow("tarnvel.db busy") << "data busy" << 5 << "database is locked";
    QTest::newRow("read-only folder") << "read-only" << 14 << "unable to open database file";
}

void TestStorageStart::failuresThatDeleteNothing()
{
    QFETCH(QString, cause);
    QFETCH(int, code);
    QFETCH(QString, message);
    StorageFixture fx(true); // a question would be answered Yes: the worst case
    runOnce();

    // Another process holds the file exclusively; a read-only folder meets a missing data file,
    // which then cannot be created.
    SqlDb other;
    std::unique_ptr<ReadOnlyFolder> readOnly;
    if (cause == QLatin1String("read-only")) {
        QVERIFY(QFile::remove(fx.dir.dataFile()));
        readOnly = std::make_unique<ReadOnlyFolder>(fx.dir.folder());
        QVERIFY2(readOnly->failure().isEmpty(), qPrintable(readOnly->failure()));
    } else {
        other.open(cause == QLatin1String("config busy") ? fx.dir.configFile() : fx.dir.dataFile(),
                   fx.store->items.value(dbkeytarget()).second);
        other.execScript(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;"));
    }
    const Snapshot before = Snapshot::take(fx);

    try {
        startstorage();
        QFAIL("the start-up went through");
    } catch (const StorageError &e) {
        QCOMPARE(e.message(), message);
        QCOMPARE(e.dbCode(), code);
    }
    QCOMPARE(fx.questions.size(), 0);
    QVERIFY(f1 == nullptr || !f1->FDConnection1.isOpen());
    readOnly.reset();
    other.close();
    const Snapshot after = Snapshot::take(fx);
    QCOMPARE(after.config, before.config);
    QCOMPARE(after.data, before.data);
    QCOMPARE(after.key, before.key);

    // Once the cause is gone, the same files start normally with everything in them.
    dbkey.clear();
    startstorage();
    loadconfig();
    QCOMPARE(skrzynki.size(), 1);
    QCOMPARE(skrzynki[0].name, QString::fromUtf8("Urząd"));
}

void TestStorageStart::damagedDataFileAlone_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("recreate");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a database, declined") << "text" << false << kNotADatabase;
    QTest::newRow("not a database, recreated") << "text" << true << kNotADatabase;
    QTest::newRow("other key, recreated") << "otherkey" << true << kNotADatabase;
    QTest::newRow("truncated, recreated")
        << "truncated" << true << "database disk image is malformed";
}

void TestStorageStart::damagedDataFileAlone()
{
    QFETCH(QString, damage);
    QFETCH(bool, recreate);
    QFETCH(QString, message);
    StorageFixture fx(recreate);
    runOnce();
    if (damage == QLatin1String("text")) {
        writeFile(fx.dir.dataFile(), QByteArray("Zwykły plik tekstowy.\n").repeated(300));
    } else if (damage == QLatin1String("truncated")) {
        const QByteArray bytes = StorageFixture::fileBytes(fx.dir.dataFile());
        writeFile(fx.dir.dataFile(), bytes.left(bytes.size() / 2 + 7));
    } else {
        QFile::remove(fx.dir.dataFile());
        SqlDb db;
        db.open(fx.dir.dataFile(), QString(64, QLatin1Char('7')));
        db.execScript(QStringLiteral("CREATE TABLE contacts (x);"));
    }
    const Snapshot before = Snapshot::take(fx);

    QString error;
    try {
        startstorage();
    } catch (const StorageError &e) {
        error = e.message();
    }
    QCOMPARE(fx.questions.size(), 1);
    const QString question = fx.questions.at(0).text;
    QCOMPARE(fx.questions.at(0).caption, kRecreateCaption);
    QVERIFY2(question.startsWith(QString::fromUtf8("Nie można odczytać bazy danych")) &&
                 question.contains(QString::fromUtf8("książka adresowa zostaną utracone")) &&
                 question.endsWith(QLatin1String("\r\n\r\n") + message),
             qPrintable(question));
    const Snapshot after = Snapshot::take(fx);
    QCOMPARE(after.config, before.config);
    QCOMPARE(after.key, before.key);

    if (!recreate) {
        QCOMPARE(error, message);
        QCOMPARE(after.data, before.data);
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(f1->FDConnection1.isOpen());
    QCOMPARE(f1->FDConnection1.scalar(QStringLiteral("SELECT COUNT(*) FROM contacts")).toInt(), 0);
    loadconfig();
    QCOMPARE(skrzynki.size(), 1);
    QCOMPARE(skrzynki[0].keyprv,
             QStringLiteral("-----BEGIN ENCRYPTED PRIVATE KEY-----\r\nMIIF\r\n"));
}

void TestStorageStart::damagedConfigOffersFullReset_data()
{
    QTest::addColumn<bool>("reset");
    QTest::newRow("declined") << false;
    QTest::newRow("accepted") << true;
}

void TestStorageStart::damagedConfigOffersFullReset()
{
    QFETCH(bool, reset);
    StorageFixture fx(reset);
    runOnce();
    writeFile(fx.dir.configFile(), QByteArray(8192, 'x'));
    const Snapshot before = Snapshot::take(fx);

    QString error;
    try {
        startstorage();
    } catch (const StorageError &e) {
        error = e.message();
    }
    QCOMPARE(fx.questions.size(), 1);
    QCOMPARE(fx.questions.at(0).text, kResetText + QLatin1String("\r\n\r\n") + kNotADatabase);
    QCOMPARE(fx.questions.at(0).caption, QStringLiteral("Tarnvel - blad deszyfrowania"));
    const Snapshot after = Snapshot::take(fx);
    if (!reset) {
        QCOMPARE(error, kNotADatabase);
        QCOMPARE(after.config, before.config);
        QCOMPARE(after.data, before.data);
        QCOMPARE(after.key, before.key);
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(after.key != before.key);
    QCOMPARE(dbkey, after.key);
    QVERIFY(f1->FDConnection1.isOpen());
    QCOMPARE(f1->FDConnection1.scalar(QStringLiteral("SELECT COUNT(*) FROM contacts")).toInt(), 0);
    loadconfig();
    QVERIFY(skrzynki.isEmpty());
    QCOMPARE(smtpcfg.subject, QString()); // a new file: no mailbox, so no SMTP rows read
}

// The folder's lock comes before the key and the files: while another process holds it, a
// start makes neither, and says that the program is running with these data. A lock left by
// a process that is gone is taken over.
void TestStorageStart::oneWriterPerFolder()
{
    StorageFixture fx;
    QVERIFY(QDir().mkpath(fx.dir.folder()));
    QLockFile other(fx.dir.folder() + QStringLiteral("/tarnvel.lock"));
    QVERIFY(other.tryLock(0));
    try {
        startstorage();
        QFAIL("started while another process holds the folder");
    } catch (const StorageError &e) {
        QVERIFY2(e.message().startsWith(
                     QStringLiteral("Program Tarnvel jest już uruchomiony z danymi z folderu")),
                 qPrintable(e.message()));
        QVERIFY(e.message().contains(fx.dir.folder()));
    }
    QVERIFY(fx.store->items.isEmpty());
    QVERIFY(!QFile::exists(fx.dir.configFile()));
    QVERIFY(!QFile::exists(fx.dir.dataFile()));
    QCOMPARE(lockstorage(), StorageLock::HeldElsewhere);
    other.unlock();

    // A lock file naming a process that has ended.
    QProcess gone;
    gone.start(QStringLiteral("true"));
    QVERIFY(gone.waitForStarted(5000));
    const qint64 pid = gone.processId();
    QVERIFY(gone.waitForFinished(5000));
    writeFile(fx.dir.folder() + QStringLiteral("/tarnvel.lock"),
              QByteArray::number(pid) + "\ntarnvel\n" + QSysInfo::machineHostName().toUtf8() +
                  "\n");
    startstorage();
    QVERIFY(QFile::exists(fx.dir.configFile()));
    QCOMPARE(lockstorage(), StorageLock::Taken);
    // Held for the process's life, and not by age: only its own process lets it go.
    QLockFile again(fx.dir.folder() + QStringLiteral("/tarnvel.lock"));
    QVERIFY(!again.tryLock(0));
    unlockstorage();
    QVERIFY(again.tryLock(0));
    again.unlock();

    // A lock file cut short (a power failure): taken over once it cannot be a start in progress.
    const QString lockPath = fx.dir.folder() + QStringLiteral("/tarnvel.lock");
    writeFile(lockPath, QByteArray());
    QCOMPARE(lockstorage(), StorageLock::HeldElsewhere);
    {
        QFile f(lockPath);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60),
                              QFileDevice::FileModificationTime));
    }
    QCOMPARE(lockstorage(), StorageLock::Taken);
}

// Mailboxes' private keys are in these files: the folder and every file in it are for the
// owner alone, also when an earlier version made them readable for everybody.
void TestStorageStart::filesForTheOwnerAlone()
{
    const auto mode = [](const QString &path) {
        struct stat st
        {
        };
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    const auto setMode = [](const QString &path, int m) {
        return ::chmod(QFile::encodeName(path).constData(), mode_t(m)) == 0;
    };
    for (const bool olderFiles : {false, true}) {
        StorageFixture fx;
        runOnce();
        delete f1;
        f1 = nullptr;
        if (olderFiles) {
            QVERIFY(setMode(fx.dir.folder(), 0755));
            QVERIFY(setMode(fx.dir.configFile(), 0644));
            QVERIFY(setMode(fx.dir.dataFile(), 0644));
        }
        unlockstorage(); // a new start
        startstorage();
        QCOMPARE(mode(fx.dir.folder()), 0700);
        for (const QString &file :
             {fx.dir.configFile(), fx.dir.dataFile(), fx.dir.folder() + "/tarnvel.lock"})
            QVERIFY2(mode(file) == 0600, qPrintable(file + QString::number(mode(file), 8)));
    }
}

QTEST_GUILESS_MAIN(TestStorageStart)
#include "test_storage_start.moc"
