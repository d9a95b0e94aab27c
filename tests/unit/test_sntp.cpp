/*
 * Tests the SNTP code on three levels: packet building and reply parsing as pure functions, the
 * clock offset helper, and SntpClient talking to a fake UDP server on loopback. reply() builds a
 * 48-byte NTP packet from its first byte, stratum and transmit seconds, and the parse rows run it
 * through sntpReplyTime, which gives Unix seconds or 0 for a rejected reply. In the client tests,
 * FakeServer answers each datagram through a function the test supplies, and the client must emit
 * timeReceived exactly once, with 0 whenever no usable answer arrives.
 */
#include "service/Clock.h"
#include "service/Sntp.h"
#include "service/SntpClient.h"

#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>
#include <QtEndian>

namespace {

// The first byte packs the leap indicator in its top two bits, the version in the next three and
// the mode in the low three; the transmit seconds sit big-endian at offset 40.
QByteArray reply(quint8 first, quint8 stratum, quint32 secs)
{
    QByteArray p(48, '\0');
    p[0] = char(first);
    p[1] = char(stratum);
    qToBigEndian(secs, reinterpret_cast<uchar *>(p.data()) + 40);
    return p;
}

constexpr quint32 Ntp2024 = 3913056000u; // 2024-01-01T00:00:00Z
constexpr qint64 Unix2024 = 1704067200;

// A UDP peer on loopback that answers every request with whatever the test gives it.
class FakeServer : public QObject
{
public:
    // Empty by default; requests are then counted but never answered, which is how the silent case
    // reaches the client's timeout.
    std::function<QByteArray(const QByteArray &)> answer;
    // Both sockets are bound to ephemeral loopback ports; other exists only to reply from a port
    // the client did not ask.
    QUdpSocket sock, other;
    explicit FakeServer()
    {
        sock.bind(QHostAddress::LocalHost, 0);
        other.bind(QHostAddress::LocalHost, 0);
        connect(&sock, &QUdpSocket::readyRead, this, [this] {
            while (sock.hasPendingDatagrams()) {
                QHostAddress from;
                quint16 port;
                QByteArray d(int(sock.pendingDatagramSize()), '\0');
                sock.readDatagram(d.data(), d.size(), &from, &port);
                ++requests;
                lastRequest = d;
                if (!answer)
                    continue;
                const QByteArray a = answer(d);
                // A reply prefixed with OTHERPORT: is sent from the second socket with its
                // 10-character prefix cut off, so the client must ignore answers from the wrong
                // source port.
                if (a.startsWith("OTHERPORT:"))
                    other.writeDatagram(a.mid(10), from, port);
                else
                    sock.writeDatagram(a, from, port);
            }
        });
    }
    // The client receives host and port together in one string.
    QString hostPort() const { return "127.0.0.1:" + QString::number(sock.localPort()); }
    int requests = 0;
    QByteArray lastRequest;
};

} // namespace

class TestSntp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void replyChecks_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<qint64>("unixTime");
        QTest::newRow("server mode 4") << reply(0x24, 1, Ntp2024) << Unix2024;
        QTest::newRow("broadcast mode 5") << reply(0x25, 2, Ntp2024 + 5) << Unix2024 + 5;
        QTest::newRow("longer than 48")
            << reply(0x24, 1, Ntp2024) + QByteArray(20, 'x') << Unix2024;
        // A small transmit time is read as lying past the 2036 rollover of the 32-bit seconds
        // field, so 100 lands 100 seconds after the start of the next era rather than in 1900.
        QTest::newRow("after 2036 rollover") << reply(0x24, 1, 100) << qint64(2085978496 + 100);
        QTest::newRow("short") << reply(0x24, 1, Ntp2024).left(47) << qint64(0);
        QTest::newRow("client mode") << reply(0x23, 1, Ntp2024) << qint64(0);
        QTest::newRow("kiss of death") << reply(0x24, 0, Ntp2024) << qint64(0);
        // 0xe4 keeps version 4 and mode 4 but sets the leap indicator to unsynchronised, so that
        // field alone causes the rejection.
        QTest::newRow("unsynchronised") << reply(0xe4, 1, Ntp2024) << qint64(0);
        QTest::newRow("zero transmit time") << reply(0x24, 1, 0) << qint64(0);
        QTest::newRow("garbage") << QByteArray(48, '\xff') << qint64(0);
    }
    void replyChecks()
    {
        QFETCH(QByteArray, packet);
        QFETCH(qint64, unixTime);
        QCOMPARE(sntpReplyTime(packet), unixTime);
    }

    void requestPacket()
    {
        const QByteArray r = sntpRequest(Unix2024);
        QCOMPARE(r.size(), 48);
        QCOMPARE(quint8(r[0]), quint8(0x23)); // version 4, client
        QCOMPARE(qFromBigEndian<quint32>(r.constData() + 40), Ntp2024);
    }

    void offsets()
    {
        // The result is the first argument minus the second; a zero server time, meaning no
        // answer, gives 0 rather than a huge negative offset.
        QCOMPARE(clockOffsetSeconds(Unix2024 + 90, Unix2024), 90);
        QCOMPARE(clockOffsetSeconds(Unix2024 - 30, Unix2024), -30);
        QCOMPARE(clockOffsetSeconds(0, Unix2024), 0);
    }

    void clientOverLoopback_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("answer 90 s ahead") << "ahead" << Unix2024 + 90;
        QTest::newRow("garbage") << "garbage" << qint64(0);
        QTest::newRow("short") << "short" << qint64(0);
        QTest::newRow("wrong port only") << "otherport" << qint64(0);
        QTest::newRow("silent") << "silent" << qint64(0);
    }
    void clientOverLoopback()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, expected);
        FakeServer server;
        const QByteArray good = reply(0x24, 1, Ntp2024 + 90);
        if (kind == "ahead")
            server.answer = [&](const QByteArray &) { return good; };
        else if (kind == "garbage")
            server.answer = [](const QByteArray &) { return QByteArray(48, '\x07'); };
        else if (kind == "short")
            server.answer = [&](const QByteArray &) { return good.left(40); };
        else if (kind == "otherport")
            server.answer = [&](const QByteArray &) { return "OTHERPORT:" + good; };
        SntpClient client;
        // 300 ms keeps the silent and rejected cases short; the later 400 ms wait outlasts it, so
        // a second emission from the timeout would be caught.
        client.setTimeoutMs(300);
        QSignalSpy spy(&client, &SntpClient::timeReceived);
        QVERIFY(client.requestTime(server.hostPort()));
        QVERIFY(spy.wait(3000));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toLongLong(), expected);
        // Exactly one request, so a bad or missing reply is not retried.
        QCOMPARE(server.requests, 1);
        QCOMPARE(quint8(server.lastRequest.at(0)) & 7, 3);
        QTest::qWait(400); // nothing more is reported once the answer is out
        QCOMPARE(spy.count(), 1);
    }

    void noServerCannotStart()
    {
        SntpClient client;
        // A host made only of blanks counts as none: requestTime returns false without sending
        // anything.
        QVERIFY(!client.requestTime(""));
        QVERIFY(!client.requestTime("   "));
    }

    void unknownHostReportsZero()
    {
        SntpClient client;
        QSignalSpy spy(&client, &SntpClient::timeReceived);
        // The .invalid domain never resolves, yet requestTime still returns true because the
        // lookup finishes later; the failure then arrives as a 0 emission, with up to 10 s allowed
        // for the resolver.
        QVERIFY(client.requestTime("no-such-host.invalid"));
        QVERIFY(spy.wait(10000));
        QCOMPARE(spy.at(0).at(0).toLongLong(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSntp)
#include "test_sntp.moc"
