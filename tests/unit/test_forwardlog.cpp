// The forward log against a real encrypted data database: what one attempt stores, the
// history of exactly one message, and the marks of the message list.

#include "storage/ForwardLog.h"
#include "storage/SqlDb.h"
#include "storage/Tf1.h"
#include "tests/support/TempStorage.h"

#include <QtTest>

class TestForwardLog : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempStorage> m_dir;
    SqlDb m_db;

    void log(const QString &msgId, const QString &result)
    {
        insertforwardlog(m_db, QStringLiteral("2026-01-02 03:04:05"), msgId,
                         QStringLiteral("Urząd <u@example.pl>"), QStringLiteral("a@example.pl"),
                         result);
    }
    QStringList history(const QString &msgId)
    {
        QStringList out;
        for (const Tfwd_rec &r : forwardhistory(m_db, msgId))
            out << QString::number(r.id) + '|' + r.msg_id + '|' + r.send_res;
        return out;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<TempStorage>();
        m_db.open(m_dir->root() + QStringLiteral("/d.db"), QString(64, QLatin1Char('C')));
        createdatatables(m_db);
    }
    void cleanup() { m_db.close(); }

    // The values go in as text exactly as given, numbers-looking ones included, and come back
    // in the order of logging, numbered from 1.
    void attemptsComeBackInOrder()
    {
        const QString when =
            forwardlogtime(QDateTime(QDate(2026, 3, 9), QTime(17, 5, 3, 999), Qt::LocalTime));
        QCOMPARE(when, QStringLiteral("2026-03-09 17:05:03"));
        insertforwardlog(m_db, when, QStringLiteral("0042"),
                         QStringLiteral("\"Urząd Gminy Żółkiewka\" <sekretariat@zolkiewka.pl>"),
                         QStringLiteral("jan@odbiorca.pl; ewa@odbiorca.pl"),
                         QStringLiteral("Błąd: 554 5.6.0 Refused"));
        insertforwardlog(m_db, QStringLiteral("2026-03-09 17:06:00"), QStringLiteral("0042"),
                         QStringLiteral("b@example.pl"), QStringLiteral("c@example.pl"),
                         QStringLiteral("ok"));

        const QVector<SqlRow> stored = m_db.query(
            QStringLiteral("SELECT typeof(log_dt), typeof(msg_id), typeof(from_e), typeof(to_e), "
                           "typeof(send_res), msg_id FROM forward_log ORDER BY id"));
        QCOMPARE(stored.size(), 2);
        for (int c = 0; c < 5; ++c)
            QCOMPARE(stored.first().at(c).toString(), QStringLiteral("text"));
        QCOMPARE(stored.first().at(5).toString(), QStringLiteral("0042"));

        const QVector<Tfwd_rec> h = forwardhistory(m_db, QStringLiteral("0042"));
        QCOMPARE(h.size(), 2);
        QCOMPARE(h[0].id, 1);
        QCOMPARE(h[0].log_dt, when);
        QCOMPARE(h[0].msg_id, QString());
        QCOMPARE(h[0].from_e,
                 QStringLiteral("\"Urząd Gminy Żółkiewka\" <sekretariat@zolkiewka.pl>"));
        QCOMPARE(h[0].to_e, QStringLiteral("jan@odbiorca.pl; ewa@odbiorca.pl"));
        QCOMPARE(h[0].send_res, QStringLiteral("Błąd: 554 5.6.0 Refused"));
        QCOMPARE(h[1].id, 2);
        QCOMPARE(h[1].send_res, QStringLiteral("ok"));
        QVERIFY(forwardhistory(m_db, QStringLiteral("42")).isEmpty());
    }

    // An identifier is no pattern: "_" and "%" are plain characters and letter case counts.
    void historyOfExactlyOneMessage_data()
    {
        QTest::addColumn<QString>("msgId");
        for (const char *id : {"MSG_1", "MSG-1", "msg-1", "MSG%", "MSGX1"})
            QTest::newRow(id) << QString::fromLatin1(id);
    }
    void historyOfExactlyOneMessage()
    {
        QFETCH(QString, msgId);
        for (const char *id : {"MSG_1", "MSG-1", "msg-1", "MSG%", "MSGX1"})
            log(QString::fromLatin1(id), QStringLiteral("ok ") + QString::fromLatin1(id));
        log(msgId, QStringLiteral("again"));
        QCOMPARE(history(msgId), QStringList({"1||ok " + msgId, "2||again"}));
    }

    // Only a successful forward marks a row; failures alone and no forward at all do not.
    void marksFollowSuccessOnly()
    {
        log(QStringLiteral("failed-then-sent"), QStringLiteral("Błąd: 421 busy"));
        log(QStringLiteral("failed-then-sent"), QStringLiteral("ok"));
        log(QStringLiteral("failed"), QStringLiteral("Błąd: 421 busy"));
        log(QStringLiteral("failed"), QStringLiteral("Błąd: timeout"));
        const auto marks = forwardedmarks(m_db, {QStringLiteral("failed"), QStringLiteral("never"),
                                                 QStringLiteral("failed-then-sent")});
        QCOMPARE(marks, (QVector<QPair<int, int>>{{1, 0}, {2, 0}, {3, 1}}));
    }

    void errorsAreRaised()
    {
        m_db.exec(QStringLiteral("DROP TABLE forward_log"));
        QVERIFY_THROWS_EXCEPTION(StorageError, log(QStringLiteral("m"), QStringLiteral("ok")));
        QVERIFY_THROWS_EXCEPTION(StorageError, forwardhistory(m_db, QStringLiteral("m")));
    }
};

QTEST_GUILESS_MAIN(TestForwardLog)
#include "test_forwardlog.moc"
