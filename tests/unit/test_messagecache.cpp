// The message cache statements: the newest row of exactly one message of one mailbox.

#include "storage/MailboxIdentity.h"
#include "storage/MessageCache.h"
#include "storage/SqlDb.h"
#include "storage/Tf1.h"
#include "tests/support/TempStorage.h"

#include <QtTest>

// init gives each test its own directory and database, and cleanup closes the database, so no
// cache row carries from one test to the next.
class TestMessageCache : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempStorage> m_dir;
    // This is the connection every cache statement under test is given. It is reopened on a new
    // file before each test.
    SqlDb m_db;

private Q_SLOTS:
    void init()
    {
        // Replacing the pointer destroys the previous test's storage.
        m_dir = std::make_unique<TempStorage>();
        m_db.open(m_dir->root() + QStringLiteral("/d.db"), QString(64, QLatin1Char('A')));
        // The test creates the table itself: dt_epoch is the write time, mbox_idx the mailbox
        // index, msg_id the service's identifier and msg_data the cached content.
        m_db.exec(QStringLiteral("CREATE TABLE msg_cache (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                 "dt_epoch INTEGER, mbox_idx INTEGER, msg_id TEXT, msg_data "
                                 "TEXT);"));
    }
    void cleanup() { m_db.close(); }

    void newestRowOfItsOwnMessage()
    {
        // Two writes of the same message in the same mailbox; the read must give the later one,
        // "[2]".
        cachemessage(m_db, 0, QStringLiteral("MSG-1"), QStringLiteral("[1]"));
        cachemessage(m_db, 0, QStringLiteral("MSG-1"), QStringLiteral("[2]"));
        // The same identifier under mailbox 1 must stay apart from mailbox 0's rows.
        cachemessage(m_db, 1, QStringLiteral("MSG-1"), QStringLiteral("[other mailbox]"));
        QCOMPARE(cachedmessage(m_db, 0, QStringLiteral("MSG-1")), QStringLiteral("[2]"));
        QCOMPARE(cachedmessage(m_db, 1, QStringLiteral("MSG-1")),
                 QStringLiteral("[other mailbox]"));
        // A mailbox index with no rows gives an empty optional, not an empty string.
        QCOMPARE(cachedmessage(m_db, 2, QStringLiteral("MSG-1")), std::nullopt);

        // Written in local time counted as UTC, the measure the start-up purge compares with.
        const qint64 written =
            m_db.scalar(QStringLiteral("SELECT MAX(dt_epoch) FROM msg_cache")).toLongLong();
        // Allows up to two seconds between the write and the check.
        QVERIFY(qAbs(written - localepochseconds()) <= 2);
    }

    // Identifiers come from the service: a pattern would let "_" and "%" (and a different
    // case) find another message's content.
    void identifierMatchedExactly_data()
    {
        // "stored" is written under mailbox 0. "asked" is a near match that must find nothing.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("asked");
        QTest::newRow("underscore") << "MSG-A1"
                                    << "MSG_A1";
        QTest::newRow("percent") << "MSG-0001"
                                 << "%";
        QTest::newRow("percent inside") << "MSG-0001"
                                        << "MSG%1";
        QTest::newRow("other case") << "MSG-0001"
                                    << "msg-0001";
        // A shorter identifier must not find a longer one that starts with it.
        QTest::newRow("prefix") << "MSG-0001"
                                << "MSG-000";
    }
    void identifierMatchedExactly()
    {
        QFETCH(QString, stored);
        QFETCH(QString, asked);
        cachemessage(m_db, 0, stored, QStringLiteral("[\"secret\"]"));
        QCOMPARE(cachedmessage(m_db, 0, asked), std::nullopt);
        // The stored identifier is still found, so the empty answers above come from exact
        // matching and not from a failed write.
        QCOMPARE(cachedmessage(m_db, 0, stored), QStringLiteral("[\"secret\"]"));
    }

    void mailboxIndexMap_data()
    {
        // map[i] is the new index of old mailbox i, or -1 when it is gone. Its length follows the
        // old list.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QVector<int>>("map");
        QTest::newRow("nothing changed")
            << QStringList{"A", "B"} << QStringList{"A", "B"} << QVector<int>{0, 1};
        QTest::newRow("first removed")
            << QStringList{"A", "B", "C"} << QStringList{"B", "C"} << QVector<int>{-1, 0, 1};
        QTest::newRow("middle removed")
            << QStringList{"A", "B", "C"} << QStringList{"A", "C"} << QVector<int>{0, -1, 1};
        // A mailbox that is only added has no old index, so it gets no entry.
        QTest::newRow("one added") << QStringList{"A"} << QStringList{"A", "B"} << QVector<int>{0};
        QTest::newRow("reordered")
            << QStringList{"A", "B"} << QStringList{"B", "A"} << QVector<int>{1, 0};
        // With equal lengths, the changed address at position 1 keeps index 1, even though "X"
        // differs from "B".
        QTest::newRow("address edited in place")
            << QStringList{"A", "B"} << QStringList{"A", "X"} << QVector<int>{0, 1};
        // With duplicates, the first "A" keeps index 0, the second is taken as removed, and "B"
        // moves from 2 to 1.
        QTest::newRow("same address twice, one removed")
            << QStringList{"A", "A", "B"} << QStringList{"A", "B"} << QVector<int>{0, -1, 1};
        // Addresses are matched without regard to letter case.
        QTest::newRow("letter case")
            << QStringList{"ae:pl-1"} << QStringList{"AE:PL-1"} << QVector<int>{0};
        QTest::newRow("all removed")
            << QStringList{"A", "B"} << QStringList{} << QVector<int>{-1, -1};
    }
    void mailboxIndexMap()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QVector<int>, map);
        QCOMPARE(mailboxindexmap(before, after), map);
    }

    // The cache follows its mailboxes: the rows of a removed one go, the others take the new
    // index, and no row lands under another mailbox's index on the way (0 -> gone, 1 -> 0,
    // 2 -> 1 in one step).
    void cacheFollowsTheMailboxes()
    {
        // One message under each of the mailboxes 0, 1 and 2.
        cachemessage(m_db, 0, QStringLiteral("M-A"), QStringLiteral("[a]"));
        cachemessage(m_db, 1, QStringLiteral("M-B"), QStringLiteral("[b]"));
        cachemessage(m_db, 2, QStringLiteral("M-C"), QStringLiteral("[c]"));
        remapcachemailboxes(m_db, {-1, 0, 1});
        QCOMPARE(cachedmessage(m_db, 0, QStringLiteral("M-A")), std::nullopt);
        QCOMPARE(cachedmessage(m_db, 0, QStringLiteral("M-B")), QStringLiteral("[b]"));
        QCOMPARE(cachedmessage(m_db, 1, QStringLiteral("M-C")), QStringLiteral("[c]"));
        // Two rows are left, so mailbox 0's row was deleted and not just left unreachable.
        QCOMPARE(m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM msg_cache")).toInt(), 2);
        // A swap.
        remapcachemailboxes(m_db, {1, 0});
        QCOMPARE(cachedmessage(m_db, 1, QStringLiteral("M-B")), QStringLiteral("[b]"));
        QCOMPARE(cachedmessage(m_db, 0, QStringLiteral("M-C")), QStringLiteral("[c]"));
    }
};

QTEST_GUILESS_MAIN(TestMessageCache)
#include "test_messagecache.moc"
