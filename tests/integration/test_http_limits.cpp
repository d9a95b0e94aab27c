// The executor against servers that misbehave: one that trickles, one that floods, one that
// falls silent after its headers, one whose compressed body is garbage. Each must end as a
// transport error, soon, and without reading what it should not.

#include "../support/HostileHttpServer.h"
#include "service/HttpExecutor.h"
#include "service/ServiceError.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

namespace {

const QString DeadlineText =
    QString::fromUtf8("serwer nie przesłał całej odpowiedzi w wyznaczonym czasie");
const QString AbortedText = QString::fromUtf8("oczekiwanie na odpowiedź zostało przerwane");

HttpResponse get(const QUrl &url, const HttpLimits &limits = {})
{
    HttpRequest req;
    req.url = url;
    req.limits = limits;
    return httpExecute(req);
}

QByteArray jsonHead(qint64 length)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(length) + "\r\n";
}

} // namespace

class TestHttpLimits : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        setHttpTimeoutMs(30000);
        setHttpDeadlineMs(60000);
        setHttpBodyLimit(8 * 1024 * 1024);
        setHttpMinimumRate(1024, 60000);
        setRequestWaitHooks({}, {});
    }
    void cleanupTestCase() { init(); }

    // One byte every 100 ms never trips the inactivity time-out; the overall deadline ends it.
    void tricklingServerMeetsTheDeadline()
    {
        HostileHttpServer server;
        QVERIFY(server.isListening());
        const QByteArray body = "[" + QByteArray(198, ' ') + "]";
        server.trickle(jsonHead(body.size()), body, 100);
        setHttpDeadlineMs(1500);
        QElapsedTimer elapsed;
        elapsed.start();
        const HttpResponse r = get(server.url());
        QVERIFY(r.transportError);
        QCOMPARE(r.errorText, DeadlineText);
        QVERIFY2(elapsed.elapsed() >= 1400 && elapsed.elapsed() < 5000,
                 qPrintable(QString::number(elapsed.elapsed())));

        // A request given a deadline of its own gets all of a slow body.
        setHttpDeadlineMs(300);
        server.trickle(jsonHead(8), "[123456]", 100);
        HttpLimits longer;
        longer.deadlineMs = 10000;
        const HttpResponse slow = get(server.url(), longer);
        QVERIFY2(!slow.transportError, qPrintable(slow.errorText));
        QCOMPARE(slow.body, QByteArray("[123456]"));
    }

    // A body that trickles is ended by the minimum rate long before a deadline made for a
    // large file, and never before a period has passed; a quick answer does not notice it.
    void tricklingServerFailsTheMinimumRate()
    {
        HostileHttpServer server;
        const QByteArray body = "[" + QByteArray(398, ' ') + "]";
        server.trickle(jsonHead(body.size()), body, 100);
        setHttpMinimumRate(64, 1000);
        HttpLimits large;
        large.deadlineMs = 120000;
        QElapsedTimer elapsed;
        elapsed.start();
        const HttpResponse r = get(server.url(), large);
        QVERIFY(r.transportError);
        QCOMPARE(r.errorText,
                 QString::fromUtf8("serwer przesyła odpowiedź zbyt wolno (mniej niż 64 B w ciągu "
                                   "1 s)"));
        QVERIFY2(elapsed.elapsed() >= 900 && elapsed.elapsed() < 5000,
                 qPrintable(QString::number(elapsed.elapsed())));

        // Ten bytes a period are enough for a minimum of eight.
        setHttpMinimumRate(8, 1000);
        server.trickle(jsonHead(30), "[" + QByteArray(28, ' ') + "]", 100);
        const HttpResponse steady = get(server.url(), large);
        QVERIFY2(!steady.transportError, qPrintable(steady.errorText));
        QCOMPARE(steady.body.size(), 30);
    }

    // A sink that cannot take more (a full disk) ends the call at once: the server does not
    // get to send the rest, and the answer is no transport error but says why it ended.
    void sinkThatRefusesStopsTheDownload()
    {
        HostileHttpServer server;
        server.flood(100 * 1024 * 1024);
        HttpRequest req;
        req.url = server.url();
        req.limits.maxBodyBytes = 200 * 1024 * 1024;
        qint64 taken = 0;
        req.bodySink.write = [&taken](QByteArrayView piece) {
            taken += piece.size();
            return taken < 1024 * 1024;
        };
        const HttpResponse r = httpExecute(req);
        QVERIFY2(!r.transportError, qPrintable(r.errorText));
        QVERIFY(r.sinkStopped);
        QVERIFY(r.streamed);
        QVERIFY(taken >= 1024 * 1024 && taken < 2 * 1024 * 1024);
        QVERIFY2(server.bytesWritten() < 40 * 1024 * 1024,
                 qPrintable(QString::number(server.bytesWritten())));
    }

    // 100 MiB declared and sent as fast as the client reads: the client stops near its limit,
    // also when the body is not held but streamed.
    void floodIsCutOffAtTheLimit()
    {
        for (const bool streamed : {false, true}) {
            HostileHttpServer server;
            server.flood(100 * 1024 * 1024);
            HttpRequest req;
            req.url = server.url();
            qint64 taken = 0;
            if (streamed)
                req.bodySink.write = [&taken](QByteArrayView piece) {
                    taken += piece.size();
                    return true;
                };
            const HttpResponse r = httpExecute(req);
            QVERIFY(r.transportError);
            QCOMPARE(r.errorText,
                     QString::fromUtf8("odpowiedź serwera jest zbyt duża (ponad 8 MB)"));
            QVERIFY(r.body.isEmpty());
            QVERIFY(taken <= 8 * 1024 * 1024);
            QCOMPARE(taken > 0, streamed);
            // Socket buffers on both sides hold some megabytes more than were read; never the
            // lot.
            QVERIFY2(server.bytesWritten() < 40 * 1024 * 1024,
                     qPrintable(QString::number(server.bytesWritten())));
        }
    }

    // A successful answer that the sink accepts goes into it in order and in pieces, and the
    // response keeps only its start; any other answer is held whole, as without a sink.
    void sinkTakesSuccessfulAnswers_data()
    {
        QTest::addColumn<QByteArray>("statusLine");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("streamed");
        QTest::newRow("200 large") << QByteArray("200 OK") << 700 * 1024 << true;
        QTest::newRow("200 small") << QByteArray("200 OK") << 3 << true;
        QTest::newRow("206") << QByteArray("206 Partial Content") << 100 << true;
        QTest::newRow("refused by the sink") << QByteArray("202 Accepted") << 100 << false;
        QTest::newRow("404") << QByteArray("404 Not Found") << 100 << false;
        QTest::newRow("500 large")
            << QByteArray("500 Internal Server Error") << 100 * 1024 << false;
    }
    void sinkTakesSuccessfulAnswers()
    {
        QFETCH(QByteArray, statusLine);
        QFETCH(int, size);
        QFETCH(bool, streamed);
        QByteArray body(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            body[i] = char('a' + i * 7 % 26);
        HostileHttpServer server;
        server.answer("HTTP/1.1 " + statusLine + "\r\nContent-Length: " + QByteArray::number(size) +
                          "\r\n",
                      body);
        HttpRequest req;
        req.url = server.url();
        QByteArray taken;
        int pieces = 0;
        req.bodySink.accepts = [](int, const QString &reason) { return reason != "Accepted"; };
        req.bodySink.write = [&](QByteArrayView piece) {
            taken += piece;
            ++pieces;
            return true;
        };
        const HttpResponse r = httpExecute(req);
        QVERIFY2(!r.transportError, qPrintable(r.errorText));
        QCOMPARE(r.streamed, streamed);
        QCOMPARE(taken, streamed ? body : QByteArray());
        QCOMPARE(r.body, streamed ? body.first(std::min(size, int(StreamedBodyHead))) : body);
        QCOMPARE(r.bodyCut, streamed && size > StreamedBodyHead);
        if (size > 512 * 1024 && streamed)
            QVERIFY2(pieces > 1, qPrintable(QString::number(pieces)));
    }

    void attachmentsHaveRoomOfTheirOwn()
    {
        setHttpBodyLimit(64 * 1024);
        HostileHttpServer server;
        server.flood(100 * 1024);
        QVERIFY(get(server.url()).transportError);
        HttpLimits room;
        room.maxBodyBytes = 200 * 1024;
        const HttpResponse r = get(server.url(), room);
        QVERIFY2(!r.transportError, qPrintable(r.errorText));
        QCOMPARE(r.body, QByteArray(100 * 1024, 'x'));

        // Room and time grow with the file: its Base64 text fits, beyond the ordinary limits.
        setHttpBodyLimit(8 * 1024 * 1024);
        const qint64 file = 30 * 1024 * 1024;
        const HttpLimits big = attachmentLimits(file);
        QVERIFY(big.maxBodyBytes >= httpBodyLimit() + file / 3 * 4);
        QVERIFY(big.deadlineMs > httpDeadlineMs());
        QVERIFY(attachmentLimits(std::nullopt).maxBodyBytes > big.maxBodyBytes);
        QVERIFY(attachmentLimits(0).maxBodyBytes >= httpBodyLimit());
    }

    // Qt reports a body it cannot decompress with the code it also gives some statuses; such
    // an answer is broken, not an HTTP answer with an empty body.
    void contentErrorsAreTransportErrors_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("transport");
        const QByteArray gzipOfOne =
            QByteArray::fromHex("1f8b08000000000002038b368c0500b8322f4c03000000");
        const QByteArray garbage = "this is not gzip at all";
        const auto head = [](const char *status, const char *encoding, qint64 length) {
            return "HTTP/1.1 " + QByteArray(status) + "\r\nContent-Encoding: " + encoding +
                   "\r\nContent-Length: " + QByteArray::number(length) + "\r\n";
        };
        QTest::newRow("200 gzip garbage")
            << head("200 OK", "gzip", garbage.size()) << garbage << true;
        QTest::newRow("200 deflate garbage")
            << head("200 OK", "deflate", garbage.size()) << garbage << true;
        QTest::newRow("404 gzip garbage")
            << head("404 Not Found", "gzip", garbage.size()) << garbage << true;
        QTest::newRow("429 gzip garbage")
            << head("429 Too Many Requests", "gzip", garbage.size()) << garbage << true;
        QTest::newRow("200 gzip") << head("200 OK", "gzip", gzipOfOne.size()) << gzipOfOne << false;
        QTest::newRow("429 gzip") << head("429 Too Many Requests", "gzip", gzipOfOne.size())
                                  << gzipOfOne << false;
    }
    void contentErrorsAreTransportErrors()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, body);
        QFETCH(bool, transport);
        HostileHttpServer server;
        server.answer(head, body);
        const HttpResponse r = get(server.url());
        QCOMPARE(r.transportError, transport);
        if (transport)
            QVERIFY(!r.errorText.isEmpty());
        else
            QCOMPARE(r.body, QByteArray("[1]"));
    }

    // Every final status is an answer of the server, with its body, whatever Qt calls it.
    void everyStatusIsAnAnswer()
    {
        HostileHttpServer server;
        for (int status = 200; status < 600; ++status) {
            if (status == 407) // Qt takes it for its proxy's refusal
                continue;
            const bool bodyless = status == 204 || status == 304;
            const QByteArray body = bodyless ? QByteArray() : QByteArray("ab");
            server.answer("HTTP/1.1 " + QByteArray::number(status) + " Something\r\n" +
                              "Content-Length: " + QByteArray::number(body.size()) + "\r\n",
                          body);
            const HttpResponse r = get(server.url());
            QVERIFY2(!r.transportError, qPrintable(QString::number(status) + " " + r.errorText));
            QCOMPARE(r.status, status);
            QCOMPARE(r.reason, QString("Something"));
            QCOMPARE(r.body, body);
        }
    }

    // A wait ended from outside ends at once, nested ones too, and the busy hooks bracket
    // each wait exactly.
    void abortEndsEveryWait()
    {
        HostileHttpServer server;
        server.stallAfterHead(jsonHead(100));
        int begins = 0;
        int ends = 0;
        setRequestWaitHooks([&] { ++begins; }, [&] { ++ends; });
        HttpResponse inner;
        bool busyAtAbort = false;
        QTimer::singleShot(200, [&] {
            QTimer::singleShot(200, [&] {
                busyAtAbort = begins == 2 && ends == 0;
                abortPendingRequests();
            });
            inner = get(server.url());
        });
        QElapsedTimer elapsed;
        elapsed.start();
        HttpRequest outer;
        outer.url = server.url();
        try {
            httpExecuteOrThrow(outer);
            QFAIL("an aborted wait must fail");
        } catch (const ServiceError &e) {
            QVERIFY2(e.message().contains(AbortedText), qPrintable(e.message()));
            QVERIFY(e.message().contains(QString::number(server.url().port())));
        }
        QVERIFY2(elapsed.elapsed() < 5000, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(inner.transportError);
        QCOMPARE(inner.errorText, AbortedText);
        QVERIFY(busyAtAbort);
        QCOMPARE(begins, 2);
        QCOMPARE(ends, 2);

        // Nothing stays aborted: the next call gets its answer.
        server.answer(jsonHead(3), "[1]");
        const HttpResponse next = get(server.url());
        QVERIFY2(!next.transportError, qPrintable(next.errorText));
        QCOMPARE(next.body, QByteArray("[1]"));
        QCOMPARE(begins, 3);
        QCOMPARE(ends, 3);
    }
};

QTEST_GUILESS_MAIN(TestHttpLimits)
#include "test_http_limits.moc"
