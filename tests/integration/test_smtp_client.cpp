// The SMTP client's socket side against a scripted peer on 127.0.0.1: the dialogue is stated
// byte for byte, the message's bytes included, and the peer misbehaves on purpose (silence,
// endless replies, cut-off and malformed replies, a dropped connection, bytes smuggled in
// after STARTTLS).

#include "forward/MimeComposer.h"
#include "forward/SmtpClient.h"
#include "forward/SmtpTexts.h"
#include "tests/fakes/ScriptedSmtpServer.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Registers SmtpRequest with Qt's meta-type system so its values can be held in a QVariant, as
// Qt's signal machinery and test macros may need.
Q_DECLARE_METATYPE(SmtpRequest)

namespace {

using Script = QList<QByteArray>;

// timeouts() accepts an end no earlier than Short - 20 = 280 ms, so this one value sets both the
// time-outs and that lower bound.
constexpr int Short = 300; // ms: every time-out of the tests that wait for one

// Builds settings for a loopback peer on the given port. Auth and TLS are stored as ints, and the
// fixed greeting name makes the client's HELO or EHLO line match the scripts' expected lines.
SmtpServerSettings server(quint16 port, SmtpAuth auth = SmtpAuth::None, SmtpTls tls = SmtpTls::None)
{
    SmtpServerSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    s.authType = int(auth);
    s.tlsType = int(tls);
    s.username = QStringLiteral("urzad");
    s.password = QStringLiteral("hasło");
    s.greetingName = "urzad-pc";
    return s;
}

// Holds what one run() collected. finished stays false if no finished signal came within the wait.
// done lists each reported request as "NAME:error" in the order reported. elapsedMs counts from
// just before the session was started.
struct Result
{
    bool finished = false;
    SmtpOutcome outcome;
    QStringList done;
    qint64 elapsedMs = 0;
};

// Starts what `start` starts on the client and waits for its end.
template <typename Start> Result run(SmtpClient &client, Start start, int waitMs = 10000)
{
    Result r;
    // The connection is tied to this object. It is destroyed on return, which disconnects the
    // lambda that captures r by reference, so a later requestDone cannot write into a Result that
    // no longer exists.
    QObject context;
    QObject::connect(&client, &SmtpClient::requestDone, &context,
                     [&](SmtpRequest request, int error) {
                         // Entries look like "HELO:0", "AUTH:535" or "CONNECT:-1": 0 on success,
                         // the reply code on a refusal, and -1 where the tests expect no reply
                         // code, such as a lost connection.
                         r.done.append(smtpRequestName(request) + ':' + QString::number(error));
                     });
    // The spy is made before start() so that it is already watching when the session begins.
    QSignalSpy finished(&client, &SmtpClient::finished);
    QElapsedTimer clock;
    clock.start();
    start();
    // Spins the event loop until finished arrives or waitMs passes, 10 s by default.
    r.finished = finished.wait(waitMs);
    r.elapsedMs = clock.elapsed();
    // The outcome is read only after the session has ended, so it reflects the final state.
    r.outcome = client.outcome();
    return r;
}

// Sets the client's three time-outs to Short. The client is returned as a pointer so the call fits
// inline as run(*shortTimeouts(client), ...).
SmtpClient *shortTimeouts(SmtpClient &client)
{
    client.setTimeouts({Short, Short, Short});
    return &client;
}

// Reads the whole file. If the file cannot be opened, readAll gives an empty array.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The shared opening: greeting, HELO (no AUTH), one sender and one recipient, up to the 354 that
// invites the body. "S: " lines are what the peer sends and "C: " lines are what it expects from
// the client. Tests append the body and what follows.
const Script greetAndEnvelope{"S: 220 fake ESMTP\r\n",
                              "C: HELO urzad-pc\r\n",
                              "S: 250 fake\r\n",
                              "C: MAIL FROM:<urzad@gmina.pl>\r\n",
                              "S: 250 2.1.0 Ok\r\n",
                              "C: RCPT TO:<jan@odbiorca.pl>\r\n",
                              "S: 250 2.1.5 Ok\r\n",
                              "C: DATA\r\n",
                              "S: 354 End data with <CR><LF>.<CR><LF>\r\n"};

// A listening socket whose queue of unaccepted connections is full: a new connection
// attempt gets no answer at all, as from a host that drops packets.
class FullBacklog
{
public:
    // Binds to loopback with port 0 so the kernel picks a free port, and listens with a backlog of
    // 0. getsockname then reads the chosen port back into the same sockaddr, which the filler
    // socket uses to connect.
    FullBacklog()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&a), len);
        ::listen(m_listener, 0);
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        // The filler's connection is never accepted, so it keeps the queue occupied and later
        // attempts go unanswered.
        m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(m_filler, reinterpret_cast<sockaddr *>(&a), len);
    }
    // Closing both sockets frees the queue and the port once the test ends.
    ~FullBacklog()
    {
        ::close(m_filler);
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }

private:
    // Listening descriptor; stays -1 only if socket() was never called.
    int m_listener = -1;
    // Socket whose pending connection fills the queue.
    int m_filler = -1;
    // Port read back after bind, in host byte order.
    quint16 m_port = 0;
};

} // namespace

// Each private slot is one test case, and a slot ending in _data supplies the rows for the slot of
// the same name without that suffix.
class TestSmtpClient : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A fully qualified name as it is; anything else gives way to the address literal of
    // the connection's local address.
    void greetingName_data()
    {
        // host is the configured name, local is the connection's local address, and greeting is
        // the exact bytes expected.
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QByteArray>("greeting");
        QTest::newRow("fully qualified") << "urzad-pc.gmina.local"
                                         << "10.1.2.3" << QByteArray("urzad-pc.gmina.local");
        // A single trailing dot is dropped and the name kept.
        QTest::newRow("trailing dot") << "poczta.gmina.pl."
                                      << "10.1.2.3" << QByteArray("poczta.gmina.pl");
        QTest::newRow("no dot") << "urzad-pc"
                                << "10.1.2.3" << QByteArray("[10.1.2.3]");
        QTest::newRow("blanks") << "PC Sekretariat.2"
                                << "192.168.0.7" << QByteArray("[192.168.0.7]");
        // Non-ASCII letters and CR LF make the name unusable even though it has dots.
        QTest::newRow("Polish letters and controls")
            << QStringLiteral("Księgowość.gmina.pl\r\n") << "10.1.2.3" << QByteArray("[10.1.2.3]");
        QTest::newRow("an address, not a name") << "10.0.0.1"
                                                << "10.1.2.3" << QByteArray("[10.1.2.3]");
        QTest::newRow("empty") << ""
                               << "127.0.0.1" << QByteArray("[127.0.0.1]");
        // An IPv4-mapped IPv6 address is written as its plain IPv4 literal.
        QTest::newRow("IPv4 mapped in IPv6") << ""
                                             << "::ffff:10.1.2.3" << QByteArray("[10.1.2.3]");
        // A true IPv6 address gets the "IPv6:" tag inside the brackets.
        QTest::newRow("IPv6") << ""
                              << "2001:db8::5" << QByteArray("[IPv6:2001:db8::5]");
    }
    void greetingName()
    {
        QFETCH(QString, host);
        QFETCH(QString, local);
        QFETCH(QByteArray, greeting);
        // Calls the two-argument form; the one-argument form is used in the next test.
        QCOMPARE(smtpGreetingName(host, QHostAddress(local)), greeting);
    }

    // Without a name given, the greeting is made from the connection's own local address.
    void greetsWithTheMachinesName()
    {
        // The name derived from the loopback address must contain a dot, which the script's HELO
        // line then has to match.
        const QByteArray name = smtpGreetingName(QHostAddress(QHostAddress::LocalHost));
        QVERIFY(name.contains('.'));
        ScriptedSmtpServer peer({"S: 220 hi\r\n", "C: HELO " + name + "\r\n", "S: 250 ok\r\n",
                                 "C: QUIT\r\n", "S: 221 bye\r\n"});
        SmtpServerSettings s = server(peer.port());
        // Clearing the configured name forces the client to derive its greeting.
        s.greetingName.clear();
        SmtpClient client;
        // With no AUTH configured, a connection test is just HELO and QUIT, with no envelope.
        const Result r = run(client, [&] { client.testConnection(s); });
        QVERIFY(r.finished);
        QCOMPARE(peer.failure(), QString());
        QVERIFY2(r.outcome.success, qPrintable(r.outcome.errorText));
    }

    // After a refused password the client still says QUIT and leaves by itself; a server that
    // never answers the QUIT does not hold it, and the outcome stays the refusal.
    void quitAfterRefusedPassword_data()
    {
        // Script lines that follow the client's QUIT.
        QTest::addColumn<Script>("ending");
        QTest::newRow("QUIT answered") << Script{"S: 221 bye\r\n"};
        // The peer stays silent after receiving QUIT.
        QTest::newRow("QUIT not answered") << Script{"STALL"};
    }
    void quitAfterRefusedPassword()
    {
        QFETCH(Script, ending);
        ScriptedSmtpServer peer(
            Script{"S: 220 hi\r\n", "C: EHLO urzad-pc\r\n", "S: 250-hi\r\n250 AUTH PLAIN\r\n",
                   "C: AUTH PLAIN AHVyemFkAGhhc8WCbw==\r\n",
                   "S: 535 5.7.8 Authentication credentials invalid\r\n", "C: QUIT\r\n"} +
            ending);
        SmtpClient client;
        // Short time-outs let the unanswered QUIT end within Short instead of the default wait.
        const Result r = run(*shortTimeouts(client),
                             [&] { client.testConnection(server(peer.port(), SmtpAuth::Plain)); });
        QVERIFY(r.finished);
        QCOMPARE(peer.failure(), QString());
        QVERIFY(peer.completed());
        // The error stays the AUTH refusal, with its full reply text; it is not replaced by a QUIT
        // time-out.
        QCOMPARE(r.outcome.errorText,
                 SmtpText::authRefused("PLAIN", "535 5.7.8 Authentication credentials invalid"));
        // Of the requests reported before finished, the last is AUTH with code 535.
        QCOMPARE(r.done.last(), QStringLiteral("AUTH:535"));
        // Polls until the peer sees the connection closed by the client.
        QTRY_VERIFY(peer.clientGone());
    }

    void submissionByteForByte()
    {
        // Lines are LF-ended and several begin with dots, so both line-end conversion and
        // dot-stuffing are tested.
        const std::unique_ptr<MailSpool> spool =
            spoolRawMessage("Subject: x\n\n.kropka\n..dwie\n.\nkoniec\n");
        // LF becomes CR LF and each line starting with '.' gets one more dot: ".kropka" becomes
        // "..kropka", "..dwie" becomes "...dwie", and "." becomes "..". The body then ends with
        // the ".\r\n" terminator.
        ScriptedSmtpServer peer(greetAndEnvelope +
                                Script{"C: Subject: x\r\n\r\n..kropka\r\n...dwie\r\n..\r\n"
                                       "koniec\r\n.\r\n",
                                       "S: 250 2.0.0 Ok: queued\r\n", "C: QUIT\r\n",
                                       "S: 221 2.0.0 Bye\r\n", "CLOSE"});
        SmtpClient client;
        const Result r = run(client, [&] {
            client.send(server(peer.port()), "urzad@gmina.pl", {"jan@odbiorca.pl"}, spool->path());
        });
        QVERIFY(r.finished);
        QCOMPARE(peer.failure(), QString());
        QVERIFY(peer.completed());
        QVERIFY2(r.outcome.success, qPrintable(r.outcome.errorText));
        // Every request, including CONNECT, reports 0, in this exact order.
        QCOMPARE(r.done, (QStringList{"CONNECT:0", "HELO:0", "MAIL FROM:0", "RCPT TO:0", "DATA:0",
                                      "QUIT:0"}));
        // Once finished has been emitted, the client no longer counts as running.
        QVERIFY(!client.isRunning());
    }

    // Replies in pieces, and a message far larger than one chunk arrives whole and in order.
    void largeMessageInChunksAndSplitReplies()
    {
        QByteArray text = "Subject: duzo\n\n";
        // Grows the text past 3 MiB. Every seventh line starts with a dot, so stuffing happens all
        // through the stream.
        for (int i = 0; text.size() < 3 * 1024 * 1024; ++i)
            text += (i % 7 == 0 ? ".linia " : "linia ") + QByteArray::number(i) + '\n';
        const std::unique_ptr<MailSpool> spool = spoolRawMessage(text);
        // The test expects the client to write the spool file's bytes unchanged after DATA. Its
        // size is therefore also what SIZE= must declare.
        const QByteArray wire = fileBytes(spool->path());
        // The greeting arrives in three pieces, one of them cut after "220-", and the EHLO reply
        // comes in two. The client must join pieces by line, not by read.
        Script script{"S: 220-fake\r\n220-",
                      "S: still greeting\r\n",
                      "S: 220 done\r\n",
                      "C: EHLO urzad-pc\r\n",
                      "S: 250-fake\r\n250-SIZE 100000000\r\n",
                      "S: 250 AUTH PLAIN\r\n",
                      "C: AUTH PLAIN AHVyemFkAGhhc8WCbw==\r\n",
                      "S: 235 ok\r\n"};
        // The server announced SIZE: the client declares what it is about to write.
        script += "C: MAIL FROM:<urzad@gmina.pl> SIZE=" + QByteArray::number(wire.size()) + "\r\n";
        // mid(4) skips the greeting, HELO, its 250 and the plain MAIL FROM, keeping the shared
        // script from the MAIL FROM reply onward.
        script += greetAndEnvelope.mid(4);
        // READ makes the peer take exactly that many bytes before sending its 250.
        script += Script{"READ: " + QByteArray::number(wire.size()), "S: 250 queued\r\n",
                         "C: QUIT\r\n", "S: 221 bye\r\n"};
        ScriptedSmtpServer peer(script);
        SmtpClient client;
        const Result r = run(client, [&] {
            client.send(server(peer.port(), SmtpAuth::Plain), "urzad@gmina.pl", {"jan@odbiorca.pl"},
                        spool->path());
        });
        QVERIFY(r.finished);
        QCOMPARE(peer.failure(), QString());
        QVERIFY2(r.outcome.success, qPrintable(r.outcome.errorText));
        // The peer's received() holds only client bytes; the + 6 skips "DATA\r\n" itself.
        const qsizetype at = peer.received().indexOf("DATA\r\n") + 6;
        // Comparing sizes first makes a short or long transfer fail with a count rather than a
        // content mismatch.
        QCOMPARE(peer.received().mid(at, wire.size()).size(), wire.size());
        // QVERIFY on == keeps a failure from printing megabytes of data.
        QVERIFY(peer.received().mid(at, wire.size()) == wire);
    }

    void timeouts_data()
    {
        // Stored as an int for the data table; SmtpAuth(auth) converts it back.
        QTest::addColumn<int>("auth");
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("error");
        QTest::newRow("no greeting")
            << int(SmtpAuth::None) << Script{"STALL"} << SmtpText::greetingTimeout(Short);
        // Plain auth makes the client greet with EHLO rather than HELO.
        QTest::newRow("no reply to EHLO")
            << int(SmtpAuth::Plain) << Script{"S: 220 hi\r\n", "C: EHLO urzad-pc\r\n", "STALL"}
            << SmtpText::replyTimeout("EHLO", Short);
        // The reply clock is not reset by every line: a reply must end within its time.
        QTest::newRow("a multi-line reply that never ends")
            << int(SmtpAuth::Plain)
            << Script{"S: 220 hi\r\n", "C: EHLO urzad-pc\r\n", "DRIP: 250-and more\r\n"}
            << SmtpText::replyTimeout("EHLO", Short);
        // The whole body and terminator were sent; only the final reply is withheld.
        QTest::newRow("the end of the data never confirmed")
            << int(SmtpAuth::None)
            << greetAndEnvelope + Script{"C: Subject: x\r\n\r\ntekst\r\n.\r\n", "STALL"}
            << SmtpText::dataTimeout(Short);
    }
    void timeouts()
    {
        QFETCH(int, auth);
        QFETCH(Script, script);
        QFETCH(QString, error);
        const std::unique_ptr<MailSpool> spool = spoolRawMessage("Subject: x\n\ntekst\n");
        ScriptedSmtpServer peer(script);
        SmtpClient client;
        const Result r = run(*shortTimeouts(client), [&] {
            client.send(server(peer.port(), SmtpAuth(auth)), "urzad@gmina.pl", {"jan@odbiorca.pl"},
                        spool->path());
        });
        QVERIFY(r.finished);
        QCOMPARE(peer.failure(), QString());
        QVERIFY(!r.outcome.success);
        QCOMPARE(r.outcome.errorText, error);
        // A time-out must not fire early; 20 ms below Short is allowed.
        QVERIFY2(r.elapsedMs >= Short - 20, qPrintable(QString::number(r.elapsedMs)));
        QTRY_VERIFY(peer.clientGone());
    }

    void connectTimeout()
    {
        FullBacklog silent;
        SmtpClient client;
        const Result r =
            run(*shortTimeouts(client), [&] { client.testConnection(server(silent.port())); });
        QVERIFY(r.finished);
        QCOMPARE(r.outcome.errorText,
                 SmtpText::connectTimeout(QStringLiteral("127.0.0.1"), silent.port(), Short));
        // After a failed connect no other request is reported.
        QCOMPARE(r.done, QStringList{"CONNECT:-1"});
    }

    void connectionRefused()
    {
        // Port 0 gets a free port; closing the listener leaves nothing there, so the connection is
        // refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        SmtpClient client;
        const Result r = run(client, [&] { client.testConnection(server(port)); });
        QVERIFY(r.finished);
        // Only the prefix is compared, because the refusal reason appended after it comes from the
        // system.
        QVERIFY2(r.outcome.errorText.startsWith(
                     SmtpText::connectFailed(QStringLiteral("127.0.0.1"), port, QString())),
                 qPrintable(r.outcome.errorText));
        QCOMPARE(r.done, QStringList{"CONNECT:-1"});
    }

    void brokenPeers_data()
    {
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("lastDone");
        // A multi-line reply cut mid-line by the peer closing is reported as the connection lost
        // during HELO.
        QTest::newRow("reply cut off by the end of the connection")
            << Script{"S: 220 hi\r\n", "C: HELO urzad-pc\r\n", "S: 250-first\r\n250-sec", "CLOSE"}
            << SmtpText::connectionLost("HELO") << "HELO:-1";
        // A line without a reply code fails HELO, and the offending text is quoted in the error.
        QTest::newRow("malformed reply")
            << Script{"S: 220 hi\r\n", "C: HELO urzad-pc\r\n", "S: hello there\r\n", "STALL"}
            << SmtpText::malformedReply("hello there") << "HELO:-1";
        // The second line arrives with the greeting, before HELO was sent, and is charged to HELO.
        QTest::newRow("a reply before it was asked for")
            << Script{"S: 220 hi\r\n250 too early\r\n", "STALL"}
            << SmtpText::unexpectedReply("HELO", "250 too early") << "HELO:-1";
    }
    void brokenPeers()
    {
        QFETCH(Script, script);
        QFETCH(QString, error);
        QFETCH(QString, lastDone);
        ScriptedSmtpServer peer(script);
        SmtpClient client;
        const Result r = run(client, [&] { client.testConnection(server(peer.port())); });
        QVERIFY(r.finished);
        QCOMPARE(r.outcome.errorText, error);
        QCOMPARE(r.done.last(), lastDone);
    }

    // Bytes that follow the 220 to STARTTLS in the same breath were written before the
    // server could have seen the handshake: they must not be taken into the TLS session.
    void nothingSmuggledAfterStartTls()
    {
        // The STARTTLS go-ahead and two further reply lines come in one write.
        ScriptedSmtpServer peer({"S: 220 hi\r\n", "C: EHLO urzad-pc\r\n",
                                 "S: 250-hi\r\n250 STARTTLS\r\n", "C: STARTTLS\r\n",
                                 "S: 220 go ahead\r\n250-injected\r\n250 AUTH PLAIN\r\n", "STALL"});
        SmtpClient client;
        const Result r = run(client, [&] {
            client.testConnection(server(peer.port(), SmtpAuth::Plain, SmtpTls::Explicit));
        });
        QVERIFY(r.finished);
        // The first extra line is named in the error, and the client stops instead of beginning
        // TLS.
        QCOMPARE(r.outcome.errorText, SmtpText::unexpectedReply("STARTTLS", "250-injected"));
        QTRY_VERIFY(peer.clientGone());
        // No handshake was begun: the client's last bytes are its STARTTLS.
        QCOMPARE(peer.received(), QByteArray("EHLO urzad-pc\r\nSTARTTLS\r\n"));
    }

    void connectionDroppedDuringData()
    {
        QByteArray text = "Subject: x\n\n";
        // Grows the text past 4 MiB so the peer can close while the client is still writing.
        while (text.size() < 4 * 1024 * 1024)
            text += "Kolejna linia tekstu wiadomości, która się nie zmieści.\n";
        const std::unique_ptr<MailSpool> spool = spoolRawMessage(text);
        // The peer reads 100000 bytes of the body, then drops the connection.
        ScriptedSmtpServer peer(greetAndEnvelope + Script{"READ: 100000", "CLOSE"});
        SmtpClient client;
        const Result r = run(client, [&] {
            client.send(server(peer.port()), "urzad@gmina.pl", {"jan@odbiorca.pl"}, spool->path());
        });
        QVERIFY(r.finished);
        QVERIFY(!r.outcome.success);
        // The failure is attributed to DATA, not to the write or to QUIT.
        QCOMPARE(r.outcome.failedRequest, SmtpRequest::Data);
        QVERIFY2(r.outcome.errorText.startsWith(SmtpText::connectionLost("DATA")),
                 qPrintable(r.outcome.errorText));
        QCOMPARE(r.done.last(), QStringLiteral("DATA:-1"));
    }

    void connectionDroppedAtQuitAfterAcceptedData()
    {
        const std::unique_ptr<MailSpool> spool = spoolRawMessage("Subject: x\n\ntekst\n");
        ScriptedSmtpServer peer(greetAndEnvelope + Script{"C: Subject: x\r\n\r\ntekst\r\n.\r\n",
                                                          "S: 250 queued\r\n", "C: QUIT\r\n",
                                                          "CLOSE"});
        SmtpClient client;
        const Result r = run(client, [&] {
            client.send(server(peer.port()), "urzad@gmina.pl", {"jan@odbiorca.pl"}, spool->path());
        });
        QVERIFY(r.finished);
        QCOMPARE(peer.failure(), QString());
        // The message was accepted with 250, so the send counts as a success; the lost QUIT is
        // kept apart in quitError.
        QVERIFY(r.outcome.success);
        QCOMPARE(r.outcome.quitError, SmtpText::connectionLost("QUIT"));
        QCOMPARE(r.done.mid(r.done.size() - 2), (QStringList{"DATA:0", "QUIT:-1"}));
    }

    // A new session while one still runs ends the old one first, reported as aborted.
    void newSessionAbortsTheRunningOne()
    {
        ScriptedSmtpServer stalled({"STALL"});
        ScriptedSmtpServer good({"S: 220 hi\r\n", "C: HELO urzad-pc\r\n", "S: 250 ok\r\n",
                                 "C: QUIT\r\n", "S: 221 bye\r\n"});
        SmtpClient client;
        QStringList ends;
        // Records each end: "ok" on success, otherwise the client's last error text.
        connect(&client, &SmtpClient::finished, this, [&](bool success) {
            ends.append(success ? QStringLiteral("ok") : client.lastErrorText());
        });
        client.testConnection(server(stalled.port()));
        // Waits until the stalled peer has accepted the connection, so the first session is surely
        // running.
        QTRY_VERIFY(stalled.hasClient());
        client.testConnection(server(good.port()));
        // Checked with no waiting: the old session's aborted end is reported before the second
        // testConnection returns.
        QCOMPARE(ends, QStringList{SmtpText::aborted()});
        // The second session then has to end on its own with success.
        QTRY_COMPARE(ends.size(), 2);
        QCOMPARE(ends.last(), QStringLiteral("ok"));
        QCOMPARE(good.failure(), QString());
        QTRY_VERIFY(stalled.clientGone());
    }

    void abortEndsTheSession()
    {
        ScriptedSmtpServer stalled({"STALL"});
        SmtpClient client;
        QSignalSpy finished(&client, &SmtpClient::finished);
        client.testConnection(server(stalled.port()));
        QTRY_VERIFY(stalled.hasClient());
        client.abort();
        // finished has already been emitted once when abort() returns, with no event loop in
        // between.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(client.lastErrorText(), SmtpText::aborted());
        QVERIFY(!client.isRunning());
        QTRY_VERIFY(stalled.clientGone());
    }
};

// Runs the tests under a QCoreApplication, with no GUI; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestSmtpClient)
#include "test_smtp_client.moc"
