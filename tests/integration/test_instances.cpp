// Two real program processes on one storage folder: the second start hands over to the first
// and ends, also when both start at the same moment on an empty key store; a folder held by a
// process that does not answer is reported, and nothing is created in it. The real secret
// store of the test session holds the keys.

#include "app/InstanceGate.h"
#include "storage/SecretStore.h"
#include "storage/SqlDb.h"
#include "storage/fvar.h"
#include "tests/support/TempStorage.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLocalServer>
#include <QLockFile>
#include <QProcess>
#include <QtTest>
#include <memory>

namespace {

const QString kProgram = QStringLiteral(TARNVEL_BUILD_DIR "/tarnvel");

bool serviceRunning()
{
    auto *bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

} // namespace

class TestInstances : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void secondStartRaisesTheFirst();
    void firstStartsAtOnce();
    void unreachableInstanceIsReported();

private:
    QProcess *start();
    static bool finishedOne(const QList<QProcess *> &all);

    std::unique_ptr<TempStorage> m_dir;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

void TestInstances::initTestCase()
{
    if (!serviceRunning()) {
        if (qEnvironmentVariable("TARNVEL_REQUIRE_SECRET_SERVICE") == QLatin1String("1"))
            QFAIL("no Secret Service on the session bus, and TARNVEL_REQUIRE_SECRET_SERVICE=1");
        QSKIP("no Secret Service on the session bus; run through scripts/test");
    }
    QVERIFY2(QFile::exists(kProgram), qPrintable(kProgram));
}

void TestInstances::init()
{
    m_dir = std::make_unique<TempStorage>();
}

void TestInstances::cleanup()
{
    for (auto &p : m_processes) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    m_processes.clear();
    // The killed instance could not remove its socket.
    QLocalServer::removeServer(InstanceGate::serverName(canonicalstoragefolder()));
    secretStore().remove(dbkeytarget());
    m_dir.reset();
}

QProcess *TestInstances::start()
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(kProgram);
    process->start();
    m_processes.push_back(std::move(process));
    return m_processes.back().get();
}

bool TestInstances::finishedOne(const QList<QProcess *> &all)
{
    for (QProcess *p : all)
        if (p->state() == QProcess::NotRunning)
            return true;
    return false;
}

void TestInstances::secondStartRaisesTheFirst()
{
    QProcess *first = start();
    QVERIFY(first->waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_dir->configFile()).size() > 0, 30000);

    QProcess *second = start();
    QVERIFY(second->waitForFinished(30000));
    // Exit code 0 only after the first answered that it brought its window forward.
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QVERIFY2(second->exitCode() == 0, second->readAllStandardError().constData());
    QCOMPARE(first->state(), QProcess::Running);
}

// With no key yet, two starts at once: one makes the key and the files, the other hands over,
// and the files open with the key that is stored.
void TestInstances::firstStartsAtOnce()
{
    QCOMPARE(secretStore().read(dbkeytarget()).status, SecretStatus::NotFound);
    QProcess *a = start();
    QProcess *b = start();
    QTRY_VERIFY_WITH_TIMEOUT(finishedOne({a, b}), 30000);
    QProcess *ended = a->state() == QProcess::NotRunning ? a : b;
    QProcess *running = ended == a ? b : a;
    QVERIFY2(ended->exitCode() == 0, ended->readAllStandardError().constData());
    QCOMPARE(running->state(), QProcess::Running);

    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_dir->dataFile()).size() > 0, 30000);
    const SecretReadResult key = secretStore().read(dbkeytarget());
    QCOMPARE(key.status, SecretStatus::Ok);
    SqlDb db;
    db.open(m_dir->configFile(), key.secret);
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM config")).toInt(), 15);
}

// Another process holds the folder but answers nobody: the start says so and ends without a
// key or a file.
void TestInstances::unreachableInstanceIsReported()
{
    QVERIFY(QDir().mkpath(m_dir->folder()));
    QLockFile held(m_dir->folder() + QStringLiteral("/tarnvel.lock"));
    QVERIFY(held.tryLock(0));
    QProcess *p = start();
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT(
        (said += p->readAllStandardError()).contains("Program Tarnvel jest już uruchomiony"),
        30000);
    QVERIFY(said.contains(QFile::encodeName(m_dir->folder())));
    // The box waits for the user; nothing was made meanwhile.
    QVERIFY(!QFile::exists(m_dir->configFile()));
    QCOMPARE(secretStore().read(dbkeytarget()).status, SecretStatus::NotFound);
}

QTEST_GUILESS_MAIN(TestInstances)
#include "test_instances.moc"
