/*
 * Integration tests that run the service request, token and SNTP code against a simulator process
 * started once for the whole class. initTestCase starts the simulator, makes two RSA keys with the
 * openssl command line, registers the public half of only the first key for address A, and routes
 * the sink's boxes, diagnostics and messages into lists. init clears those lists, the simulator's
 * faults and recorded requests, and resets token lifetime, clock and HTTP timeout before each
 * test. Tests make one mailbox the sole entry of the global skrzynki list, call it by index 0, and
 * check the result, the sink output and the requests the simulator recorded.
 */
#include "service/Clock.h"
#include "service/HttpExecutor.h"
#include "service/Resources.h"
#include "service/ServiceConfig.h"
#include "service/ServiceError.h"
#include "service/ServiceRequest.h"
#include "service/SntpClient.h"
#include "service/TokenRequest.h"
#include "storage/fvar.h"
#include "tests/support/SimProcess.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Address whose public key initTestCase registers with the simulator, so token requests for it can
// succeed.
const QString A = "AE:PL-12345-67890-ABCDE-25";
// Address with no registered key; the token server refuses it, which the "401" data row relies on.
const QString B = "AE:PL-98765-43210-FEDCB-20";

QString header(const QJsonValue &request, const char *name)
{
    // Any missing level (no headers object, no such header) yields an empty string rather than
    // failing, so absent headers compare equal to QString().
    return request.toObject().value("headers").toObject().value(QLatin1String(name)).toString();
}

QByteArray runOpenssl(const QStringList &args)
{
    QProcess p;
    p.start("openssl", args);
    // Waits up to 30 seconds; output is returned only on exit code zero, so callers get an empty
    // array on any failure.
    p.waitForFinished(30000);
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
}
} // namespace

class TestService : public QObject
{
    Q_OBJECT
    SimProcess m_sim;
    // Holds the generated PEM files for the life of the test object.
    QTemporaryDir m_dir;
    // PEM text of the two private keys; only m_keyA's public key is known to the simulator.
    QString m_keyA, m_keyOther;
    // Filled by the sink callbacks set in initTestCase and emptied by init before each test.
    QStringList m_messages, m_boxes, m_diagnostics;
    RequestSink m_sink;

    // Only address, sysname and key are set; token and token_exp keep their defaults, so the first
    // call with this mailbox must fetch a token.
    TSkrzynka mailbox(const QString &address, const QString &key)
    {
        TSkrzynka m;
        m.address = address;
        m.sysname = "tarnvel";
        m.keyprv = key;
        return m;
    }
    // The mailbox as the only one in the list; calls act for it by its index 0.
    static TSkrzynka &listed(const TSkrzynka &m)
    {
        // Replaces the whole global list, so a reference returned earlier is invalid after the
        // next call to listed or any assignment to skrzynki.
        skrzynki = {m};
        return skrzynki[0];
    }
    // The tests count these right after admin config calls, so they rely on admin calls not being
    // among the recorded requests.
    QJsonArray nonAdminRequests() { return m_sim.requests(); }
    QJsonValue call(const QString &url, const TQueryParams &params = {},
                    const QString &postget = "get", const QString &body = {})
    {
        try {
            // Always acts for index 0 at the current test clock, with the shared sink collecting
            // boxes, diagnostics and messages.
            return serviceRequest(0, clockNowUnix(), url, params, postget, body, m_sink);
        } catch (const ServiceError &e) {
            // Printed, so that a failing run says which request broke and why.
            qWarning("%s %s: %s", qPrintable(postget), qPrintable(url), qPrintable(e.message()));
            throw;
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString()));
        reloadServiceHosts();
        for (QString *key : {&m_keyA, &m_keyOther}) {
            // The file name is chosen by comparing the pointer, giving a.pem for m_keyA and o.pem
            // for m_keyOther.
            const QString file = m_dir.path() + (key == &m_keyA ? "/a.pem" : "/o.pem");
            // A 2048-bit RSA key encrypted with AES-256-CBC under an empty passphrase; the PEM
            // text read back below becomes the mailbox key.
            runOpenssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
                        "-aes-256-cbc", "-pass", "pass:", "-out", file});
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            *key = QString::fromLatin1(f.readAll());
        }
        // The public key is taken from a.pem only, so m_keyOther has no counterpart on the
        // simulator.
        const QByteArray pub =
            runOpenssl({"pkey", "-in", m_dir.path() + "/a.pem", "-passin", "pass:", "-pubout"});
        QVERIFY(m_sim.registerPublicKey(A, QString::fromLatin1(pub)));
        m_sink.informationBox = [this](const QString &t, const QString &c) {
            // Stored as second argument, a bar, then first argument; expected entries such as
            // "Błąd|..." are written in that order.
            m_boxes << c + "|" + t;
        };
        m_sink.diagnostic = [this](const QString &t) { m_diagnostics << t; };
        m_sink.message = [this](const QString &t) { m_messages << t; };
    }
    void init()
    {
        m_messages.clear();
        m_boxes.clear();
        m_diagnostics.clear();
        m_sim.clearFaults();
        m_sim.clearRequests();
        // Default token lifetime of 300 seconds; the expiry test overrides it.
        m_sim.admin("POST", "/admin/config", R"({"expiresIn":300})");
        // Passing nullptr returns the clock to real time after tests that pinned it.
        setClockForTest(nullptr);
        setHttpTimeoutMs(30000);
    }
    void cleanupTestCase()
    {
        setClockForTest(nullptr);
        skrzynki.clear();
    }

    void tokenReusedUntilExpiryThenRenewed()
    {
        // A 20-second lifetime keeps the expected token_exp small enough to check exactly.
        m_sim.admin("POST", "/admin/config", R"({"expiresIn":20})");
        const QDateTime t0 = QDateTime::currentDateTimeUtc();
        setClockForTest([&] { return t0; });
        TSkrzynka &m = listed(mailbox(A, m_keyA));
        QVERIFY(call(resourceNumberMessages(A)).isArray());
        QVERIFY(!m.token.isEmpty());
        // Expected expiry is issue time minus 1 plus expires_in minus 10; with t0 at 1000 and
        // expires_in 20 that is 1009.
        QCOMPARE(qint64(m.token_exp), t0.toSecsSinceEpoch() - 1 + 20 - 10);
        const QString first = m.token;

        QJsonArray reqs = nonAdminRequests();
        // Exactly two requests: the token POST first, then the API GET carrying the new token.
        QCOMPARE(reqs.size(), 2);
        const QJsonObject tok = reqs[0].toObject();
        QCOMPARE(tok["method"].toString(), "POST");
        QCOMPARE(tok["path"].toString(), "/auth/realms/EDOR/protocol/openid-connect/token");
        // The address goes in login_hint with its colon percent-encoded as %3A.
        QCOMPARE(tok["query"].toString(), "login_hint=AE%3APL-12345-67890-ABCDE-25");
        // The token request carries no Authorization header; the client authenticates by the
        // assertion in the form body, whose fields must come in this order.
        QCOMPARE(header(tok, "Authorization"), QString());
        QVERIFY(tok["body"].toString().startsWith(
            "client_assertion_type=urn%3Aietf%3Aparams%3Aoauth%3Aclient-assertion-type%3Ajwt-bearer"
            "&grant_type=client_credentials&client_assertion=ey"));
        QCOMPARE(header(reqs[1], "Authorization"), "Bearer " + first);

        // Service time equal to token_exp: still valid, no token request.
        const QDateTime atExp = QDateTime::fromSecsSinceEpoch(m.token_exp, Qt::UTC);
        setClockForTest([&] { return atExp; });
        m_sim.clearRequests();
        QVERIFY(call(resourceNumberMessages(A)).isArray());
        // One recorded request means the cached token was reused at exactly token_exp.
        QCOMPARE(nonAdminRequests().size(), 1);
        QCOMPARE(m.token, first);

        // One second later it is renewed before the request.
        const QDateTime after = atExp.addSecs(1);
        setClockForTest([&] { return after; });
        m_sim.clearRequests();
        QVERIFY(call(resourceNumberMessages(A)).isArray());
        reqs = nonAdminRequests();
        QCOMPARE(reqs.size(), 2);
        QCOMPARE(reqs[0].toObject()["method"].toString(), "POST");
        // A new token was fetched because the clock passed token_exp, and the following request
        // uses it.
        QVERIFY(m.token != first);
        QCOMPARE(header(reqs[1], "Authorization"), "Bearer " + m.token);
        QVERIFY(m_messages.isEmpty());
    }

    void resourcesAsReceived()
    {
        listed(mailbox(A, m_keyA));
        const QJsonValue folders = call(resourceNumberMessages(A));
        QVERIFY(!readFolderCounts(folders).isEmpty());
        const QJsonValue list = call(resourceMessages(A), paramsMessages("INBOX"));
        const auto summaries = readMessageList(list);
        QVERIFY(!summaries.isEmpty());
        const QString id = summaries[0].messageId;
        const auto full = readMessageFull(call(resourceMessage(A, id), paramsMessageFull()));
        QVERIFY(full);
        QVERIFY(!full->receiptDate.isEmpty()); // a full read receives the message
        QString attId;
        // Fetches each listed message in full until one has an attachment, then reads that
        // attachment's content and stops.
        for (const auto &s : summaries) {
            const auto f =
                readMessageFull(call(resourceMessage(A, s.messageId), paramsMessageFull()));
            if (f && !f->attachments.isEmpty()) {
                attId = f->attachments[0].attachmentId;
                QVERIFY(!readAttachmentContent(call(resourceAttachment(A, s.messageId, attId)))
                             .isEmpty());
                break;
            }
        }
        QVERIFY2(!attId.isEmpty(), "the seed has an INBOX message with an attachment");
        call(resourceControlData(A, id), {}, "patch",
             bodyMoveToLabel("LBL-FAKTURY")); // answer not read
        QVERIFY(m_diagnostics.isEmpty());
        // A label with a space, ampersand, plus and non-ASCII letter, to check how query values
        // are encoded.
        call(resourceMessages(A), paramsMessages("Faktury & Co+ż"));

        QStringList seen;
        for (const QJsonValue &v : nonAdminRequests()) {
            const QJsonObject r = v.toObject();
            // POSTs are token requests here and are left out of the sequence compared below.
            if (r["method"].toString() == "POST")
                continue;
            seen << r["method"].toString() + " " + r["path"].toString() + "?" +
                        r["query"].toString();
        }
        const QString base = "/api/v3/" + A;
        QCOMPARE(seen.first(), "GET " + base + "/numberMessages?");
        QCOMPARE(seen[1], "GET " + base + "/messages?format=metadata&label=INBOX");
        // The third request is the first full read of id; the loop's reads come after it.
        QCOMPARE(seen[2], "GET " + base + "/messages/" + id + "?format=full");
        QVERIFY(
            seen.contains("GET " + base + "/messages/" + summaries[0].messageId + "?format=full"));
        QVERIFY(seen.contains("PATCH " + base + "/messages/" + id + "/message_control_data?"));
        // Space becomes %20, & becomes %26, + becomes %2B and ż becomes its UTF-8 bytes %C5%BC.
        QCOMPARE(seen.last(),
                 "GET " + base + "/messages?format=metadata&label=Faktury%20%26%20Co%2B%C5%BC");
        const QJsonArray all = nonAdminRequests();
        for (const QJsonValue &v : all) {
            const QJsonObject r = v.toObject();
            // Every PATCH must carry a JSON Patch add on labels and a JSON Content-Type.
            if (r["method"].toString() == "PATCH") {
                QCOMPARE(r["body"].toString(),
                         R"([{"op":"add","path":"labels","value":["LBL-FAKTURY"]}])");
                QVERIFY(header(r, "Content-Type").startsWith("application/json"));
            }
        }
        // Moving it back into the folder it is now in: the same-folder box, no diagnostic.
        QVERIFY(call(resourceControlData(A, id), {}, "patch", bodyMoveToLabel("LBL-FAKTURY"))
                    .isUndefined());
        QCOMPARE(m_boxes, QStringList{QString::fromUtf8(
                              "Błąd|Nie można przenieść wiadomości do tego samego folderu.")});
        QVERIFY(m_diagnostics.isEmpty());
        // Moves the message back to INBOX, the folder this test's first listing reads.
        call(resourceControlData(A, id), {}, "patch", bodyMoveToLabel("INBOX"));
    }

    void postSendsNoQuery()
    {
        listed(mailbox(A, m_keyA));
        // Query parameters are passed but must not be sent on a POST; the body goes through
        // unchanged.
        call(resourceNumberMessages(A), {{"a", "b"}}, "post", "{}");
        const QJsonObject r = nonAdminRequests().last().toObject();
        QCOMPARE(r["method"].toString(), "POST");
        QCOMPARE(r["query"].toString(), QString());
        QCOMPARE(r["body"].toString(), "{}");
    }

    void answerClasses()
    {
        listed(mailbox(A, m_keyA));
        // A 202 answer for one request: the call returns undefined and shows a busy box quoting
        // the status text from the body.
        m_sim.fault(QJsonObject{{"path", ".*/numberMessages"},
                                {"status", 202},
                                {"reason", "Accepted"},
                                {"body", R"([{"status":"W przygotowaniu"}])"},
                                {"times", 1}});
        QVERIFY(call(resourceNumberMessages(A)).isUndefined());
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY(m_boxes[0].startsWith(
            QString::fromUtf8("Serwer zajęty|Serwer e-doręczeń jest w tej chwili zajęty.\r\n"
                              "System zwrócił komunikat: W przygotowaniu\r\n")));
        // A 404 with a text body is reported as a diagnostic, not a box.
        m_sim.fault(QJsonObject{{"path", ".*/numberMessages"},
                                {"status", 404},
                                {"reason", "Not Found"},
                                {"body", "brak zasobu"},
                                {"contentType", "text/plain"},
                                {"times", 1}});
        QVERIFY(call(resourceNumberMessages(A)).isUndefined());
        // A 200 that is not JSON is also a diagnostic, as reason, status in brackets, CRLF, then
        // the body.
        m_sim.fault(QJsonObject{{"path", ".*/numberMessages"},
                                {"status", 200},
                                {"reason", "OK"},
                                {"body", "<html>"},
                                {"contentType", "text/html"},
                                {"times", 1}});
        QVERIFY(call(resourceNumberMessages(A)).isUndefined());
        QCOMPARE(m_diagnostics, (QStringList{QString::fromUtf8("Not Found (404)\r\nbrak zasobu"),
                                             "OK (200)\r\n<html>"}));
        // Only the 202 produced a box; the 404 and non-JSON 200 produced diagnostics only.
        QCOMPARE(m_boxes.size(), 1);
        // Each fault was limited to one use, so the fourth call gets the normal answer.
        QVERIFY(call(resourceNumberMessages(A)).isArray());
    }

    void foreignOrMissingTokenIsDiagnosed()
    {
        TSkrzynka &m = listed(mailbox(A, QString())); // no key: token cleared, no token request
        m.token = "stale";
        QVERIFY(call(resourceNumberMessages(A)).isUndefined());
        // After the 401 the stale token is cleared and its expiry set to 0.
        QCOMPARE(m.token, QString());
        QCOMPARE(m.token_exp, 0);
        const QJsonArray reqs = nonAdminRequests();
        // Only the API request is recorded; no token request is made without a key.
        QCOMPARE(reqs.size(), 1);
        // HTTP drops the trailing blank of "Bearer " on the way; the empty token is what counts.
        QCOMPARE(header(reqs[0], "Authorization").trimmed(), "Bearer");
        QCOMPARE(m_diagnostics.size(), 1);
        QVERIFY(m_diagnostics[0].contains("(401)\r\n"));
    }

    void refusedTokenKeepsOldOne_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("messageStart");
        QTest::addColumn<QString>("answer"); // the body of a 200 answer for kind "200"
        // B has no registered key, so the token server answers 401 and the message must name
        // invalid_client.
        QTest::newRow("401 unknown key") << "401"
                                         << "Unauthorized\r\n"
                                         << QString();
        QTest::newRow("500") << "500"
                             << "Internal Server Error\r\nawaria" << QString();
        QTest::newRow("200 array") << "array" << QString() << QString();
        QTest::newRow("200 without access_token")
            << "noToken" << QString::fromUtf8("Serwer tokenów") << QString();
        QTest::newRow("200 fractional expires_in")
            << "badExp" << QString::fromUtf8("Serwer tokenów") << QString();
        // Any JSON that is not an object leaves the token and shows nothing, scalars too.
        QTest::newRow("200 number") << "200" << QString() << "5";
        QTest::newRow("200 null") << "200" << QString() << "null";
        QTest::newRow("200 string") << "200" << QString() << R"("x")";
        // The token is shown masked, with the rest of the answer.
        QTest::newRow("200 expires_in as text")
            << "200" << QString::fromUtf8("Serwer tokenów")
            << R"({"access_token":"sekret-4711","expires_in":"300"})";
    }
    // Calls fetchMailboxToken directly on a local copy, outside skrzynki, and checks that every
    // failure leaves token "old" and expiry 5 unchanged.
    void refusedTokenKeepsOldOne()
    {
        QFETCH(QString, kind);
        QFETCH(QString, messageStart);
        QFETCH(QString, answer);
        // Matches every path under the realm, so the fault catches the token request whatever its
        // exact path.
        const QString tokenPath = "/auth/realms/EDOR/.*";
        TSkrzynka m = mailbox(kind == "401" ? B : A, kind == "401" ? m_keyOther : m_keyA);
        // Faults here have no use limit; init's clearFaults removes them before the next row.
        if (kind == "500")
            m_sim.fault(QJsonObject{{"path", tokenPath},
                                    {"status", 500},
                                    {"reason", "Internal Server Error"},
                                    {"body", "awaria"},
                                    {"contentType", "text/plain"}});
        else if (kind == "array")
            m_sim.fault(QJsonObject{
                {"path", tokenPath}, {"status", 200}, {"reason", "OK"}, {"body", "[1]"}});
        else if (kind == "noToken")
            m_sim.fault(QJsonObject{{"path", tokenPath},
                                    {"status", 200},
                                    {"reason", "OK"},
                                    {"body", R"({"expires_in":300})"}});
        else if (kind == "badExp")
            m_sim.fault(QJsonObject{{"path", tokenPath},
                                    {"status", 200},
                                    {"reason", "OK"},
                                    {"body", R"({"access_token":"x","expires_in":1.5})"}});
        else if (kind == "200")
            m_sim.fault(QJsonObject{
                {"path", tokenPath}, {"status", 200}, {"reason", "OK"}, {"body", answer}});
        m.token = "old";
        m.token_exp = 5;
        const QString shown = fetchMailboxToken(m, clockNowUnix());
        // A non-empty return is the text meant for the user, collected like a sink message.
        if (!shown.isEmpty())
            m_messages << shown;
        QCOMPARE(m.token, "old");
        QCOMPARE(m.token_exp, 5);
        if (messageStart.isEmpty()) {
            QVERIFY(m_messages.isEmpty());
        } else {
            QCOMPARE(m_messages.size(), 1);
            QVERIFY2(m_messages[0].startsWith(messageStart), qPrintable(m_messages[0]));
        }
        if (kind == "401")
            QVERIFY(m_messages[0].contains("invalid_client"));
        // Only the "expires_in as text" row has a secret; the message must show it masked and the
        // rest of the answer as sent.
        if (answer.contains("sekret")) {
            QVERIFY2(!m_messages[0].contains("sekret"), qPrintable(m_messages[0]));
            QVERIFY(m_messages[0].contains(R"("access_token":"***","expires_in":"300")"));
        }
    }

    void unknownIndexEndsTheAction()
    {
        // A list of one entry, so only index 0 is valid.
        skrzynki = {mailbox(A, m_keyA)};
        QVERIFY_THROWS_EXCEPTION(
            ServiceError,
            serviceRequest(1, clockNowUnix(), resourceNumberMessages(A), {}, "get", {}, m_sink));
        try {
            serviceRequest(-1, clockNowUnix(), resourceNumberMessages(A), {}, "get", {}, m_sink);
            QFAIL("an index the list does not have must end the action");
        } catch (const ServiceError &e) {
            // A negative index is rejected with a message naming the index.
            QCOMPARE(e.message(), QString("Nieznana skrzynka (indeks -1)."));
        }
        // Both bad indexes end the action before any request is sent.
        QCOMPARE(nonAdminRequests().size(), 0);
    }

    void stalledServerFailsWithoutHanging()
    {
        listed(mailbox(A, m_keyA));
        // Gets the token with the normal timeout, so the stalled call below waits only on the API
        // request.
        QVERIFY(call(resourceNumberMessages(A)).isArray()); // token first
        // 500 ms against a 3000 ms delay makes the single stalled answer time out.
        setHttpTimeoutMs(500);
        m_sim.fault(QJsonObject{{"path", ".*/numberMessages"},
                                {"status", 200},
                                {"reason", "OK"},
                                {"body", "[]"},
                                {"delayMs", 3000},
                                {"times", 1}});
        try {
            call(resourceNumberMessages(A));
            QFAIL("a stalled answer must fail");
        } catch (const ServiceError &e) {
            // The transport error names the simulator's host and port.
            QVERIFY2(e.message().contains(m_sim.hostPort()), qPrintable(e.message()));
        }
        // A timeout is thrown as an error, not reported as a diagnostic.
        QVERIFY(m_diagnostics.isEmpty());
    }

    void untrustedCertificateIsTransportError()
    {
        // Without this variable the simulator's certificate is not trusted; reloadServiceHosts
        // makes the change take effect.
        const QByteArray ca = qgetenv("TARNVEL_CA_FILE");
        qunsetenv("TARNVEL_CA_FILE");
        reloadServiceHosts();
        listed(mailbox(A, m_keyA));
        QVERIFY_THROWS_EXCEPTION(ServiceError, call(resourceNumberMessages(A)));
        qputenv("TARNVEL_CA_FILE", ca);
        reloadServiceHosts();
        // TLS fails before any request reaches the simulator, token request included.
        QCOMPARE(nonAdminRequests().size(), 0);
    }

    void sntpOffsetFromSimulator()
    {
        SimProcess sim;
        SimProcess::Options o;
        // A second simulator whose time server runs 90 seconds ahead.
        o.ntpOffset = 90;
        QVERIFY(sim.start(o));
        SntpClient client;
        QSignalSpy spy(&client, &SntpClient::timeReceived);
        QVERIFY(client.requestTime("127.0.0.1:" + QString::number(sim.ntpPort())));
        QVERIFY(spy.wait(5000));
        const qint64 diff = spy.at(0).at(0).toLongLong() - clockNowUnix();
        // One second either way allows for the clock ticking between the reply and the comparison.
        QVERIFY2(diff >= 89 && diff <= 91, qPrintable(QString::number(diff)));
        sim.stop();
        // Points the token host, API host and CA file at the main simulator again, so later tests
        // talk to m_sim.
        qputenv("TARNVEL_TOKEN_HOST", m_sim.hostPort().toUtf8());
        qputenv("TARNVEL_API_HOST", m_sim.hostPort().toUtf8());
        qputenv("TARNVEL_CA_FILE", m_sim.caFile().toUtf8());
        reloadServiceHosts();
    }
};

// Runs the tests with a QCoreApplication, no GUI.
QTEST_GUILESS_MAIN(TestService)
#include "test_service.moc"
