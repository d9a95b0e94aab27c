// A process killed (SIGKILL) at a random moment while it saves its mailboxes and SMTP settings
// over and over: every time, the configuration opens with the stored key, passes SQLite's
// integrity check, and holds one whole generation of the mailboxes (never a mix, never fewer
// rows), at least as new as the last one the process reported saved. The next start takes
// over the dead process's lock and goes on saving.
//
// The test runs itself as the saving process (TARNVEL_SAVE_LOOP in the environment).

#include "storage/SecretStore.h"
#include "storage/SqlDb.h"
#include "storage/fvar.h"
#include "tests/support/TempStorage.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>
#include <cstdio>
#include <memory>

namespace {

constexpr int kMailboxes = 5;
constexpr int kRounds = 25;
constexpr char kLoopVariable[] = "TARNVEL_SAVE_LOOP";

QString field(int generation, int index, const char *what)
{
    return QStringLiteral("g%1-m%2-%3").arg(generation).arg(index).arg(QLatin1String(what));
}

// The saving process: picks up after the newest generation on disk and saves the next ones
// until it is killed, saying each generation once it is stored.
int saveLoop()
{
    initstorage();
    loadconfig();
    int generation = 0;
    if (!skrzynki.isEmpty())
        generation = skrzynki.first().name.section(QLatin1Char('-'), 0, 0).mid(1).toInt();
    for (;;) {
        ++generation;
        QVector<TSkrzynka> next;
        for (int i = 0; i < kMailboxes; ++i) {
            TSkrzynka m;
            m.name = field(generation, i, "name");
            m.address = field(generation, i, "address");
            m.sysname = field(generation, i, "sysname");
            // Long enough that a save spans many database pages.
            m.keyprv = field(generation, i, "keyprv").repeated(200);
            m.keypub = field(generation, i, "keypub").repeated(50);
            m.csr = field(generation, i, "csr").repeated(50);
            next.append(m);
        }
        skrzynki = next;
        savemailboxes();
        smtpcfg.subject = field(generation, 0, "subject");
        savesmtpcfg();
        std::printf("%d\n", generation);
        std::fflush(stdout);
    }
}

bool serviceRunning()
{
    auto *bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

int generationOf(const QString &value)
{
    static const QRegularExpression pattern(QStringLiteral("^g(\\d+)-m\\d+-"));
    const QRegularExpressionMatch m = pattern.match(value);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

class TestKillDuringSave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void killedSavesLeaveOneWholeGeneration();

private:
    std::unique_ptr<TempStorage> m_dir;
};

void TestKillDuringSave::initTestCase()
{
    if (!serviceRunning()) {
        if (qEnvironmentVariable("TARNVEL_REQUIRE_SECRET_SERVICE") == QLatin1String("1"))
            QFAIL("no Secret Service on the session bus, and TARNVEL_REQUIRE_SECRET_SERVICE=1");
        QSKIP("no Secret Service on the session bus; run through scripts/test");
    }
    m_dir = std::make_unique<TempStorage>();
}

void TestKillDuringSave::cleanupTestCase()
{
    if (m_dir)
        secretStore().remove(dbkeytarget());
    m_dir.reset();
}

void TestKillDuringSave::killedSavesLeaveOneWholeGeneration()
{
    int lastReported = 0;
    int killedAfterFirstSave = 0;
    for (int round = 0; round < kRounds; ++round) {
        QProcess saver;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kLoopVariable), QStringLiteral("1"));
        saver.setProcessEnvironment(env);
        saver.setProgram(QCoreApplication::applicationFilePath());
        saver.start();
        QVERIFY(saver.waitForStarted(10000));

        // Let it store a few generations, then kill it somewhere inside a later save.
        const int wanted = 1 + QRandomGenerator::global()->bounded(3);
        int reported = 0;
        QByteArray out;
        while (reported < wanted) {
            QVERIFY2(saver.waitForReadyRead(30000), saver.readAllStandardError().constData());
            out += saver.readAllStandardOutput();
            const QList<QByteArray> lines = out.split('\n');
            for (int i = 0; i + 1 < lines.size(); ++i) {
                const int g = lines.at(i).toInt();
                QVERIFY(g > lastReported);
                lastReported = g;
                ++reported;
            }
            out = lines.last();
        }
        QTest::qWait(QRandomGenerator::global()->bounded(120));
        saver.kill();
        QVERIFY(saver.waitForFinished(10000));
        out += saver.readAllStandardOutput();
        for (const QByteArray &line : out.split('\n'))
            if (!line.isEmpty())
                lastReported = line.toInt();
        ++killedAfterFirstSave;

        const SecretReadResult key = secretStore().read(dbkeytarget());
        QCOMPARE(key.status, SecretStatus::Ok);
        SqlDb db;
        db.open(m_dir->configFile(), key.secret);
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
                 QStringLiteral("ok"));
        const QVector<SqlRow> rows = db.query(QStringLiteral(
            "SELECT config_key, config_value FROM config WHERE config_type = 'mailbox'"));
        QCOMPARE(rows.size(), kMailboxes * 8);
        int mailboxGeneration = -1;
        for (const SqlRow &row : rows) {
            const QString name = row.at(0).toString();
            if (name != QLatin1String("name"))
                continue;
            const int g = generationOf(row.at(1).toString());
            if (mailboxGeneration == -1)
                mailboxGeneration = g;
            QCOMPARE(g, mailboxGeneration);
        }
        QVERIFY2(mailboxGeneration >= lastReported,
                 qPrintable(QStringLiteral("stored %1, reported saved %2")
                                .arg(mailboxGeneration)
                                .arg(lastReported)));
        // The SMTP settings are saved after the mailboxes, in a transaction of their own.
        const int smtpGeneration = generationOf(
            db.scalar(
                  QStringLiteral("SELECT config_value FROM config WHERE config_type = 'smtpcfg' "
                                 "AND config_key = 'subject'"))
                .toString());
        QVERIFY2(smtpGeneration == mailboxGeneration || smtpGeneration == mailboxGeneration - 1,
                 qPrintable(QStringLiteral("mailboxes %1, SMTP %2")
                                .arg(mailboxGeneration)
                                .arg(smtpGeneration)));
    }
    QCOMPARE(killedAfterFirstSave, kRounds);
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kLoopVariable)) {
        QCoreApplication app(argc, argv);
        return saveLoop();
    }
    QCoreApplication app(argc, argv);
    TestKillDuringSave test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_kill_during_save.moc"
