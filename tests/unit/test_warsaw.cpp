/*
 * Tests `utctowawa`, which turns an ISO 8601 time into Warsaw local time with milliseconds and an
 * explicit +01:00 or +02:00 offset, returning an empty string for blank input. Table cases cover
 * day and year changes and both daylight-saving switches. Malformed times must throw ServiceError.
 * A last check compares every hour of 2024 through 2026 with the system's Europe/Warsaw rules
 * while TZ points elsewhere.
 */
#include "service/ServiceError.h"
#include "service/WarsawTime.h"

#include <QTest>
#include <QTimeZone>
#include <ctime>

class TestWarsaw : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Input is trimmed, and "Z", an explicit offset or no zone at all (read as UTC) are accepted.
    // Fractions are padded to three digits, so ".5" becomes ".500".
    void cases_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blanks") << "   "
                                << "";
        QTest::newRow("example") << "2024-05-06T12:03:07.123Z"
                                 << "2024-05-06T14:03:07.123+02:00";
        QTest::newRow("next day") << "2024-01-15T23:30:00Z"
                                  << "2024-01-16T00:30:00.000+01:00";
        QTest::newRow("before spring") << "2024-03-31T00:59:59Z"
                                       << "2024-03-31T01:59:59.000+01:00";
        // At 01:00 UTC Warsaw jumps from 02:00 to 03:00 local, so the hour 02:xx never appears
        // that night.
        QTest::newRow("spring") << "2024-03-31T01:00:00Z"
                                << "2024-03-31T03:00:00.000+02:00";
        QTest::newRow("before autumn") << "2024-10-27T00:59:59Z"
                                       << "2024-10-27T02:59:59.000+02:00";
        // In autumn, local 02:00–02:59 happens twice, and only the offset tells the two apart.
        QTest::newRow("autumn") << "2024-10-27T01:00:00Z"
                                << "2024-10-27T02:00:00.000+01:00";
        QTest::newRow("explicit offset") << "2024-05-06T14:03:07+02:00"
                                         << "2024-05-06T14:03:07.000+02:00";
        QTest::newRow("half second") << "2024-05-06T12:03:07.5Z"
                                     << "2024-05-06T14:03:07.500+02:00";
        QTest::newRow("trimmed") << " 2025-12-31T23:00:00Z\t"
                                 << "2026-01-01T00:00:00.000+01:00";
        QTest::newRow("no zone taken as UTC") << "2024-07-01T10:00:00"
                                              << "2024-07-01T12:00:00.000+02:00";
    }
    void cases()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(utctowawa(in), out);
    }

    // Each of these must throw ServiceError rather than return a string.
    void invalidInputThrows_data()
    {
        QTest::addColumn<QString>("in");
        QTest::newRow("word") << "wczoraj";
        QTest::newRow("bad month") << "2024-13-01T00:00:00Z";
        QTest::newRow("bad hour") << "2024-01-01T25:00:00Z";
        QTest::newRow("truncated") << "2024-01-";
    }
    void invalidInputThrows()
    {
        QFETCH(QString, in);
        QVERIFY_THROWS_EXCEPTION(ServiceError, utctowawa(in));
    }

    // The rule must not depend on the computer's zone: run with TZ far from Warsaw and compare
    // every hour of three years with the system's own Europe/Warsaw rules.
    void agreesWithTzdataEveryHour()
    {
        const QTimeZone warsaw("Europe/Warsaw");
        if (!warsaw.isValid())
            QSKIP("no tzdata for Europe/Warsaw on this machine");
        // The old TZ is kept so it can be restored, or removed again if it was never set.
        const QByteArray oldTz = qgetenv("TZ");
        qputenv("TZ", "America/New_York");
        tzset();
        QDateTime t(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
        const QDateTime end(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC);
        int hours = 0;
        for (; t < end; t = t.addSecs(3600), ++hours) {
            const QDateTime local = t.toTimeZone(warsaw);
            const int off = warsaw.offsetFromUtc(t);
            // An offset of 7200 seconds (two hours) is written as +02:00, and any other offset as
            // +01:00.
            const QString expected =
                local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) +
                (off == 7200 ? QStringLiteral("+02:00") : QStringLiteral("+01:00"));
            const QString got = utctowawa(t.toString(Qt::ISODate));
            if (got != expected)
                QFAIL(qPrintable(t.toString(Qt::ISODate) + ": " + got + " != " + expected));
        }
        if (oldTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldTz);
        tzset();
        // 366 + 365 + 365 = 1096 days, times 24 gives 26304 hours, since 2024 is a leap year.
        QCOMPARE(hours, 26304); // the three years were all visited
    }
};

QTEST_GUILESS_MAIN(TestWarsaw)
#include "test_warsaw.moc"
