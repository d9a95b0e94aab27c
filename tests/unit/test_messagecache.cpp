// The message cache statements: the newest row of exactly one message of one mailbox.

#include "storage/MessageCache.h"
#include "storage/SqlDb.h"
#include "storage/Tf1.h"
#include "tests/support/TempStorage.h"

#include <QtTest>

class TestMessageCache : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempStorage> m_dir;
    SqlDb m_db;

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<TempStorage>();
        m_db.open(m_dir->root() + QStringLiteral("/d.db"), QString(64, QLatin1Char('A')));
        m_db.exec(QStringLiteral("CREATE TABLE msg_cache (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                 "dt_epoch INTEGER, mbox_idx INTEGER, msg_id TEXT, msg_data "
                                 "TEXT);"));
    }
    void cleanup() { m_db.close(); }

    void newestRowOfItsOwnMessage()
    {
        cachemessage(m_db, 0, QStringLiteral("MSG-1"), QStringLiteral("[1]"));
        cachemessage(m_db, 0, QStringLiteral("MSG-1"), QStringLiteral("[2]"));
        cachemessage(m_db, 1, QStringLiteral("MSG-1"), QStringLiteral("[other mailbox]"));
        QCOMPARE(cachedmessage(m_db, 0, QStringLiteral("MSG-1")), QStringLiteral("[2]"));
        QCOMPARE(cachedmessage(m_db, 1, QStringLiteral("MSG-1")),
                 QStringLiteral("[other mailbox]"));
        QCOMPARE(cachedmessage(m_db, 2, QStringLiteral("MSG-1")), std::nullopt);

        // Written in local time counted as UTC, the measure the start-up purge compares with.
        const qint64 written =
            m_db.scalar(QStringLiteral("SELECT MAX(dt_epoch) FROM msg_cache")).toLongLong();
        QVERIFY(qAbs(written - localepochseconds()) <= 2);
    }

    // Identifiers come from the service: a pattern would let "_" and "%" (and a different
    // case) find another message's content.
    void identifierMatchedExactly_data()
    {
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
        QTest::newRow("prefix") << "MSG-0001"
                                << "MSG-000";
    }
    void identifierMatchedExactly()
    {
        QFETCH(QString, stored);
        QFETCH(QString, asked);
        cachemessage(m_db, 0, stored, QStringLiteral("[\"secret\"]"));
        QCOMPARE(cachedmessage(m_db, 0, asked), std::nullopt);
        QCOMPARE(cachedmessage(m_db, 0, stored), QStringLiteral("[\"secret\"]"));
    }
};

QTEST_GUILESS_MAIN(TestMessageCache)
#include "test_messagecache.moc"
