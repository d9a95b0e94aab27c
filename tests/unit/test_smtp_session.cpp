// The SMTP session's rules as scripted dialogues: each script states, byte for byte, what
// the server says ("S: ") and what the client must answer ("C: "). "C: <TLS>" is the
// client starting the TLS handshake (done at once here), "C: <MESSAGE>" the client writing
// the message, "C: <WRITING>" the same with the server answering before the message's end,
// "C: <CLOSE>" the end of the session.

#include "forward/Sasl.h"
#include "forward/SmtpReplyParser.h"
#include "forward/SmtpSession.h"
#include "forward/SmtpTexts.h"

#include <QTest>

Q_DECLARE_METATYPE(SmtpSessionOptions)

namespace {

using Script = QList<QByteArray>;

struct Run
{
    Script transcript;
    QStringList done; // "EHLO:0", "RCPT TO:550"
    SmtpOutcome outcome;
};

// Plays the server's turns of a script into the session and writes down the client's.
Run play(const SmtpSessionOptions &options, const Script &script)
{
    Run run;
    SmtpSession session(options);
    SmtpReplyParser parser;
    auto record = [&](SmtpStep step) {
        for (;;) {
            for (const SmtpRequestDone &d : step.done)
                run.done.append(smtpRequestName(d.request) + ':' + QString::number(d.error));
            switch (step.action) {
            case SmtpStep::Action::Wait:
                return;
            case SmtpStep::Action::Send:
                run.transcript.append("C: " + step.bytes);
                return;
            case SmtpStep::Action::StartTls:
                run.transcript.append("C: <TLS>");
                step = session.tlsEstablished();
                continue;
            case SmtpStep::Action::SendMessage:
                if (script.contains("C: <WRITING>")) {
                    run.transcript.append("C: <WRITING>");
                    return;
                }
                run.transcript.append("C: <MESSAGE>");
                step = session.messageWritten();
                continue;
            case SmtpStep::Action::Close:
                run.transcript.append("C: <CLOSE>");
                return;
            }
        }
    };
    record(session.start());
    for (const QByteArray &turn : script) {
        if (!turn.startsWith("S: ") || session.isFinished())
            continue;
        run.transcript.append(turn);
        parser.feed(turn.mid(3));
        SmtpReply reply;
        while (parser.next(&reply) == SmtpReplyParser::Status::Reply)
            record(session.replyReceived(reply));
    }
    run.outcome = session.outcome();
    return run;
}

SmtpSessionOptions sendOptions(SmtpAuth auth, SmtpTls tls,
                               QList<QByteArray> to = {"jan@odbiorca.pl"})
{
    SmtpSessionOptions o;
    o.authType = int(auth);
    o.tlsType = int(tls);
    o.greetingName = "urzad-pc";
    o.credentials = {QStringLiteral("urzad"), QStringLiteral("hasło"),
                     QStringLiteral("smtp.gmina.pl"), 587};
    o.mailFrom = "urzad@gmina.pl";
    o.recipients = to;
    return o;
}

SmtpSessionOptions testOptions(SmtpAuth auth, SmtpTls tls)
{
    SmtpSessionOptions o = sendOptions(auth, tls, {});
    o.purpose = SmtpSessionOptions::Purpose::ConnectionTest;
    return o;
}

// The envelope and data of one accepted message, after authentication.
const Script deliver{"C: MAIL FROM:<urzad@gmina.pl>\r\n",
                     "S: 250 2.1.0 Ok\r\n",
                     "C: RCPT TO:<jan@odbiorca.pl>\r\n",
                     "S: 250 2.1.5 Ok\r\n",
                     "C: DATA\r\n",
                     "S: 354 End data with <CR><LF>.<CR><LF>\r\n",
                     "C: <MESSAGE>",
                     "S: 250 2.0.0 Ok: queued as 4F2A\r\n",
                     "C: QUIT\r\n",
                     "S: 221 2.0.0 Bye\r\n",
                     "C: <CLOSE>"};

const QStringList deliverDone{"MAIL FROM:0", "RCPT TO:0", "DATA:0", "QUIT:0"};

} // namespace

class TestSmtpSession : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dialogue_data()
    {
        QTest::addColumn<SmtpSessionOptions>("options");
        QTest::addColumn<Script>("script");
        QTest::addColumn<QStringList>("done");

        QTest::newRow("no authentication: HELO, no TLS")
            << sendOptions(SmtpAuth::None, SmtpTls::None)
            << Script{"S: 220 smtp.gmina.pl ESMTP\r\n", "C: HELO urzad-pc\r\n",
                      "S: 250 smtp.gmina.pl\r\n"} +
                   deliver
            << QStringList{"CONNECT:0", "HELO:0"} + deliverDone;

        // Explicit means TLS whatever the authentication: without it the session still
        // upgrades, and simply skips AUTH.
        QTest::newRow("no authentication with Explicit: EHLO, STARTTLS, EHLO, no AUTH")
            << sendOptions(SmtpAuth::None, SmtpTls::Explicit)
            << Script{"S: 220 smtp.gmina.pl ESMTP\r\n",
                      "C: EHLO urzad-pc\r\n",
                      "S: 250-smtp.gmina.pl\r\n250 STARTTLS\r\n",
                      "C: STARTTLS\r\n",
                      "S: 220 go\r\n",
                      "C: <TLS>",
                      "C: EHLO urzad-pc\r\n",
                      "S: 250-smtp.gmina.pl\r\n250 AUTH PLAIN\r\n"} +
                   deliver
            << QStringList{"CONNECT:0", "EHLO:0", "STARTTLS:0", "EHLO:0"} + deliverDone;

        // SIZE as the second EHLO announces it: the size is declared, and a limit above it
        // lets the letter go.
        SmtpSessionOptions sized = sendOptions(SmtpAuth::Plain, SmtpTls::Explicit);
        sized.messageSize = 4242;
        QTest::newRow("SIZE announced: declared on MAIL FROM")
            << sized
            << Script{"S: 220 ok\r\n",
                      "C: EHLO urzad-pc\r\n",
                      "S: 250-smtp.gmina.pl\r\n250-SIZE 10\r\n250 STARTTLS\r\n",
                      "C: STARTTLS\r\n",
                      "S: 220 go\r\n",
                      "C: <TLS>",
                      "C: EHLO urzad-pc\r\n",
                      "S: 250-smtp.gmina.pl\r\n250-SIZE 4242\r\n250 AUTH PLAIN\r\n",
                      "C: AUTH PLAIN AHVyemFkAGhhc8WCbw==\r\n",
                      "S: 235 ok\r\n",
                      "C: MAIL FROM:<urzad@gmina.pl> SIZE=4242\r\n"} +
                   deliver.mid(1)
            << QStringList{"CONNECT:0", "EHLO:0", "STARTTLS:0", "EHLO:0", "AUTH:0"} + deliverDone;

        SmtpSessionOptions unlimited = sendOptions(SmtpAuth::AutoSelect, SmtpTls::None);
        unlimited.messageSize = 70000;
        QTest::newRow("SIZE without a limit: declared all the same")
            << unlimited
            << Script{"S: 220 ok\r\n", "C: EHLO urzad-pc\r\n", "S: 250-ok\r\n250 SIZE\r\n",
                      "C: MAIL FROM:<urzad@gmina.pl> SIZE=70000\r\n"} +
                   deliver.mid(1)
            << QStringList{"CONNECT:0", "EHLO:0", "AUTH:0"} + deliverDone;

        QTest::newRow("no SIZE announced: none declared")
            << unlimited
            << Script{"S: 220 ok\r\n", "C: EHLO urzad-pc\r\n", "S: 250 ok\r\n"} + deliver
            << QStringList{"CONNECT:0", "EHLO:0", "AUTH:0"} + deliverDone;

        QTest::newRow("Explicit: EHLO, STARTTLS, EHLO again, AUTH PLAIN")
            << sendOptions(SmtpAuth::Plain, SmtpTls::Explicit)
            << Script{"S: 220 smtp.gmina.pl ESMTP\r\n", "C: EHLO urzad-pc\r\n",
                      "S: 250-smtp.gmina.pl\r\n250-PIPELINING\r\n250 STARTTLS\r\n",
                      "C: STARTTLS\r\n", "S: 220 2.0.0 Ready to start TLS\r\n", "C: <TLS>",
                      "C: EHLO urzad-pc\r\n", "S: 250-smtp.gmina.pl\r\n250 AUTH PLAIN LOGIN\r\n",
                      // "\0urzad\0hasło" with the password in UTF-8
                      "C: AUTH PLAIN AHVyemFkAGhhc8WCbw==\r\n",
                      "S: 235 2.7.0 Authentication successful\r\n"} +
                   deliver
            << QStringList{"CONNECT:0", "EHLO:0", "STARTTLS:0", "EHLO:0", "AUTH:0"} + deliverDone;

        // Implicit TLS is the driver's: the session speaks as over a plain connection.
        QTest::newRow("Implicit: EHLO, AUTH LOGIN")
            << sendOptions(SmtpAuth::Login, SmtpTls::Implicit)
            << Script{"S: 220 smtp.gmina.pl ESMTP\r\n",
                      "C: EHLO urzad-pc\r\n",
                      "S: 250-smtp.gmina.pl\r\n250 AUTH LOGIN PLAIN\r\n",
                      "C: AUTH LOGIN\r\n",
                      "S: 334 VXNlcm5hbWU6\r\n",
                      "C: dXJ6YWQ=\r\n",
                      "S: 334 UGFzc3dvcmQ6\r\n",
                      "C: aGFzxYJv\r\n",
                      "S: 235 2.7.0 Authentication successful\r\n"} +
                   deliver
            << QStringList{"CONNECT:0", "EHLO:0", "AUTH:0"} + deliverDone;

        SmtpSessionOptions rfc2195 = sendOptions(SmtpAuth::CramMd5, SmtpTls::None);
        rfc2195.credentials.username = QStringLiteral("tim");
        rfc2195.credentials.password = QStringLiteral("tanstaaftanstaaf");
        QTest::newRow("CRAM-MD5, the published example")
            << rfc2195
            << Script{"S: 220 postoffice.reston.mci.net\r\n", "C: EHLO urzad-pc\r\n",
                      "S: 250-smtp.gmina.pl\r\n250 AUTH CRAM-MD5\r\n", "C: AUTH CRAM-MD5\r\n",
                      "S: 334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+\r\n",
                      // "tim b913a602c7eda7a495b4e6e7334d3890"
                      "C: dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw\r\n", "S: 235 Ok\r\n"} +
                   deliver
            << QStringList{"CONNECT:0", "EHLO:0", "AUTH:0"} + deliverDone;

        SmtpSessionOptions jefe = sendOptions(SmtpAuth::CramSha1, SmtpTls::None);
        jefe.credentials.username = QStringLiteral("jefe");
        jefe.credentials.password = QStringLiteral("Jefe");
        QTest::newRow("CRAM-SHA1, over a published HMAC-SHA1 vector")
            << jefe
            << Script{"S: 220 ok\r\n", "C: EHLO urzad-pc\r\n",
                      "S: 250-smtp.gmina.pl\r\n250 AUTH CRAM-SHA1\r\n", "C: AUTH CRAM-SHA1\r\n",
                      // "what do ya want for nothing?"
                      "S: 334 d2hhdCBkbyB5YSB3YW50IGZvciBub3RoaW5nPw==\r\n",
                      // "jefe effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"
                      "C: amVmZSBlZmZjZGY2YWU1ZWIyZmEyZDI3NDE2ZDVmMTg0ZGY5YzI1OWE3Yzc5\r\n",
                      "S: 235 Ok\r\n"} +
                   deliver
            << QStringList{"CONNECT:0", "EHLO:0", "AUTH:0"} + deliverDone;

        SmtpSessionOptions google = sendOptions(SmtpAuth::XOAuth2, SmtpTls::None);
        google.credentials.username = QStringLiteral("someuser@example.com");
        google.credentials.password =
            QStringLiteral("ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg");
        QTest::newRow("XOAUTH2, the published example")
            << google
            << Script{"S: 220 ok\r\n", "C: EHLO urzad-pc\r\n",
                      "S: 250-smtp.gmina.pl\r\n250 AUTH XOAUTH2\r\n",
                      "C: AUTH XOAUTH2 dXNlcj1zb21ldXNlckBleGFtcGxlLmNvbQFhdXRoPUJlYXJlciB5YTI5"
                      "LnZGOWRmdDRxbVRjMk52YjNSbGNrQmhkSFJoZG1semRHRXVZMjl0Q2cBAQ==\r\n",
                      "S: 235 2.7.0 Accepted\r\n"} +
                   deliver
            << QStringList{"CONNECT:0", "EHLO:0", "AUTH:0"} + deliverDone;

        SmtpSessionOptions bearer = sendOptions(SmtpAuth::OAuthBearer, SmtpTls::None);
        bearer.credentials = {QStringLiteral("user@example.com"),
                              QStringLiteral("vF9dft4qmTc2Nvb3RlckBhbHRhdmlzdGEuY29tCg=="),
                              QStringLiteral("server.example.com"), 143};
        QTest::newRow("OAUTHBEARER, the published example")
            << bearer
            << Script{"S: 220 ok\r\n", "C: EHLO urzad-pc\r\n",
                      "S: 250-smtp.gmina.pl\r\n250 AUTH OAUTHBEARER\r\n",
                      "C: AUTH OAUTHBEARER bixhPXVzZXJAZXhhbXBsZS5jb20sAWhvc3Q9c2VydmVyLmV4YW1w"
                      "bGUuY29tAXBvcnQ9MTQzAWF1dGg9QmVhcmVyIHZGOWRmdDRxbVRjMk52YjNSbGNrQmhiSFJo"
                      "ZG1semRHRXVZMjl0Q2c9PQEB\r\n",
                      "S: 235 Ok\r\n"} +
                   deliver
            << QStringList{"CONNECT:0", "EHLO:0", "AUTH:0"} + deliverDone;

        QTest::newRow("AutoSelect takes CRAM-MD5 over LOGIN and PLAIN, old AUTH= form too")
            << sendOptions(SmtpAuth::AutoSelect, SmtpTls::None)
            << Script{"S: 220 ok\r\n", "C: EHLO urzad-pc\r\n",
                      "S: 250-ok\r\n250-AUTH=LOGIN\r\n250 AUTH PLAIN cram-md5\r\n",
                      "C: AUTH CRAM-MD5\r\n", "S: 334 PGFiY0BzZXJ3ZXI+\r\n",
                      // "urzad " + HMAC-MD5 of "<abc@serwer>" under "hasło", by Python's hmac
                      "C: dXJ6YWQgMDdjYTcyZmE5MmVlZDVjMDRiMTBiOGQ1NDExMGVhYmM=\r\n",
                      "S: 235 Ok\r\n"} +
                   deliver
            << QStringList{"CONNECT:0", "EHLO:0", "AUTH:0"} + deliverDone;

        QTest::newRow("AutoSelect against a relay that announces no AUTH")
            << sendOptions(SmtpAuth::AutoSelect, SmtpTls::None)
            << Script{"S: 220 ok\r\n", "C: EHLO urzad-pc\r\n", "S: 250-ok\r\n250 8BITMIME\r\n"} +
                   deliver
            << QStringList{"CONNECT:0", "EHLO:0", "AUTH:0"} + deliverDone;

        QTest::newRow("one of two recipients refused: skipped, the letter goes to the other")
            << sendOptions(SmtpAuth::None, SmtpTls::None, {"zly@odbiorca.pl", "jan@odbiorca.pl"})
            << Script{"S: 220 ok\r\n",
                      "C: HELO urzad-pc\r\n",
                      "S: 250 ok\r\n",
                      "C: MAIL FROM:<urzad@gmina.pl>\r\n",
                      "S: 250 ok\r\n",
                      "C: RCPT TO:<zly@odbiorca.pl>\r\n",
                      "S: 550 5.1.1 <zly@odbiorca.pl>: Recipient address rejected\r\n",
                      "C: RCPT TO:<jan@odbiorca.pl>\r\n",
                      "S: 250 ok\r\n",
                      "C: DATA\r\n",
                      "S: 354 go\r\n",
                      "C: <MESSAGE>",
                      "S: 250 queued\r\n",
                      "C: QUIT\r\n",
                      "S: 221 bye\r\n",
                      "C: <CLOSE>"}
            << QStringList{"CONNECT:0", "HELO:0"} + deliverDone;

        QTest::newRow("connection test, no authentication: HELO, QUIT")
            << testOptions(SmtpAuth::None, SmtpTls::None)
            << Script{"S: 220 ok\r\n", "C: HELO urzad-pc\r\n", "S: 250 ok\r\n",
                      "C: QUIT\r\n",   "S: 221 bye\r\n",       "C: <CLOSE>"}
            << QStringList{"CONNECT:0", "HELO:0", "QUIT:0"};

        QTest::newRow("connection test, no authentication, Explicit: STARTTLS, QUIT")
            << testOptions(SmtpAuth::None, SmtpTls::Explicit)
            << Script{"S: 220 ok\r\n",
                      "C: EHLO urzad-pc\r\n",
                      "S: 250-ok\r\n250 STARTTLS\r\n",
                      "C: STARTTLS\r\n",
                      "S: 220 go\r\n",
                      "C: <TLS>",
                      "C: EHLO urzad-pc\r\n",
                      "S: 250 ok\r\n",
                      "C: QUIT\r\n",
                      "S: 221 bye\r\n",
                      "C: <CLOSE>"}
            << QStringList{"CONNECT:0", "EHLO:0", "STARTTLS:0", "EHLO:0", "QUIT:0"};

        // A probe goes only as far as the certificate: nothing is said over TLS but QUIT.
        SmtpSessionOptions probe = testOptions(SmtpAuth::Plain, SmtpTls::Explicit);
        probe.purpose = SmtpSessionOptions::Purpose::Probe;
        QTest::newRow("certificate probe, Explicit")
            << probe
            << Script{"S: 220 ok\r\n",   "C: EHLO urzad-pc\r\n", "S: 250-ok\r\n250 STARTTLS\r\n",
                      "C: STARTTLS\r\n", "S: 220 go\r\n",        "C: <TLS>",
                      "C: QUIT\r\n",     "S: 221 bye\r\n",       "C: <CLOSE>"}
            << QStringList{"CONNECT:0", "EHLO:0", "STARTTLS:0", "QUIT:0"};
        probe.tlsType = int(SmtpTls::Implicit);
        QTest::newRow("certificate probe, Implicit")
            << probe << Script{"S: 220 ok\r\n", "C: QUIT\r\n", "S: 221 bye\r\n", "C: <CLOSE>"}
            << QStringList{"CONNECT:0", "QUIT:0"};

        QTest::newRow("connection test, Explicit: EHLO, STARTTLS, EHLO, AUTH, QUIT")
            << testOptions(SmtpAuth::Plain, SmtpTls::Explicit)
            << Script{"S: 220 ok\r\n",
                      "C: EHLO urzad-pc\r\n",
                      "S: 250-smtp.gmina.pl\r\n250 STARTTLS\r\n",
                      "C: STARTTLS\r\n",
                      "S: 220 go\r\n",
                      "C: <TLS>",
                      "C: EHLO urzad-pc\r\n",
                      "S: 250-smtp.gmina.pl\r\n250 AUTH PLAIN\r\n",
                      "C: AUTH PLAIN AHVyemFkAGhhc8WCbw==\r\n",
                      "S: 235 ok\r\n",
                      "C: QUIT\r\n",
                      "S: 221 bye\r\n",
                      "C: <CLOSE>"}
            << QStringList{"CONNECT:0", "EHLO:0", "STARTTLS:0", "EHLO:0", "AUTH:0", "QUIT:0"};
    }
    void dialogue()
    {
        QFETCH(SmtpSessionOptions, options);
        QFETCH(Script, script);
        QFETCH(QStringList, done);
        const Run run = play(options, script);
        QCOMPARE(run.transcript, script);
        QCOMPARE(run.done, done);
        QVERIFY2(run.outcome.success, qPrintable(run.outcome.errorText));
        QVERIFY(run.outcome.errorText.isEmpty());
    }

    // Each failure ends the session: the failed request is reported with the server's code,
    // the text carries the server's own words, and a server still in step gets QUIT (whose
    // answer changes nothing).
    void failure_data()
    {
        QTest::addColumn<SmtpSessionOptions>("options");
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("lastDone");
        QTest::addColumn<QString>("error");

        QTest::newRow("greeting refused")
            << sendOptions(SmtpAuth::None, SmtpTls::None)
            << Script{"S: 554 5.7.1 No service for you\r\n", "C: QUIT\r\n", "S: 221 bye\r\n",
                      "C: <CLOSE>"}
            << "CONNECT:554" << SmtpText::greetingRefused("554 5.7.1 No service for you");

        QTest::newRow("535 on AUTH")
            << sendOptions(SmtpAuth::Plain, SmtpTls::None)
            << Script{"S: 220 ok\r\n",
                      "C: EHLO urzad-pc\r\n",
                      "S: 250-smtp.gmina.pl\r\n250 AUTH PLAIN\r\n",
                      "C: AUTH PLAIN AHVyemFkAGhhc8WCbw==\r\n",
                      "S: 535 5.7.8 Authentication credentials invalid\r\n",
                      "C: QUIT\r\n",
                      "S: 221 bye\r\n",
                      "C: <CLOSE>"}
            << "AUTH:535"
            << SmtpText::authRefused("PLAIN", "535 5.7.8 Authentication credentials invalid");

        SmtpSessionOptions token = sendOptions(SmtpAuth::XOAuth2, SmtpTls::None);
        token.credentials.username = QStringLiteral("u");
        token.credentials.password = QStringLiteral("t");
        QTest::newRow("XOAUTH2 token refused: empty answer to the error, then 535")
            << token
            << Script{"S: 220 ok\r\n",
                      "C: EHLO urzad-pc\r\n",
                      "S: 250-smtp.gmina.pl\r\n250 AUTH XOAUTH2\r\n",
                      "C: AUTH XOAUTH2 dXNlcj11AWF1dGg9QmVhcmVyIHQBAQ==\r\n",
                      "S: 334 eyJzdGF0dXMiOiI0MDEifQ==\r\n",
                      "C: \r\n",
                      "S: 535 5.7.8 Username and Password not accepted\r\n",
                      "C: QUIT\r\n",
                      "S: 221 bye\r\n",
                      "C: <CLOSE>"}
            << "AUTH:535"
            << SmtpText::authRefused("XOAUTH2", "535 5.7.8 Username and Password not accepted");

        QTest::newRow("STARTTLS not offered while Explicit is chosen: never sent")
            << sendOptions(SmtpAuth::Plain, SmtpTls::Explicit)
            << Script{"S: 220 ok\r\n", "C: EHLO urzad-pc\r\n", "S: 250-ok\r\n250 AUTH PLAIN\r\n",
                      "C: QUIT\r\n",   "S: 221 bye\r\n",       "C: <CLOSE>"}
            << "STARTTLS:-1" << SmtpText::noStartTls();

        QTest::newRow("STARTTLS refused")
            << sendOptions(SmtpAuth::Plain, SmtpTls::Explicit)
            << Script{"S: 220 ok\r\n",
                      "C: EHLO urzad-pc\r\n",
                      "S: 250-smtp.gmina.pl\r\n250 STARTTLS\r\n",
                      "C: STARTTLS\r\n",
                      "S: 454 4.7.0 TLS not available\r\n",
                      "C: QUIT\r\n",
                      "S: 221 bye\r\n",
                      "C: <CLOSE>"}
            << "STARTTLS:454"
            << SmtpText::commandRefused("STARTTLS", "454 4.7.0 TLS not available");

        QTest::newRow("AutoSelect with nothing in common")
            << sendOptions(SmtpAuth::AutoSelect, SmtpTls::None)
            << Script{"S: 220 ok\r\n",
                      "C: EHLO urzad-pc\r\n",
                      "S: 250-smtp.gmina.pl\r\n250 AUTH GSSAPI SCRAM-SHA-256\r\n",
                      "C: QUIT\r\n",
                      "S: 221 bye\r\n",
                      "C: <CLOSE>"}
            << "AUTH:-1" << SmtpText::noCommonAuth("GSSAPI SCRAM-SHA-256");

        QTest::newRow("every recipient refused: no DATA")
            << sendOptions(SmtpAuth::None, SmtpTls::None, {"a@x.pl", "b@x.pl"})
            << Script{"S: 220 ok\r\n",
                      "C: HELO urzad-pc\r\n",
                      "S: 250 ok\r\n",
                      "C: MAIL FROM:<urzad@gmina.pl>\r\n",
                      "S: 250 ok\r\n",
                      "C: RCPT TO:<a@x.pl>\r\n",
                      "S: 550 5.1.1 unknown\r\n",
                      "C: RCPT TO:<b@x.pl>\r\n",
                      "S: 450 4.2.0 greylisted\r\n",
                      "C: QUIT\r\n",
                      "S: 221 bye\r\n",
                      "C: <CLOSE>"}
            << "RCPT TO:450"
            << SmtpText::allRecipientsRefused(
                   "a@x.pl: 550 5.1.1 unknown; b@x.pl: 450 4.2.0 greylisted");

        QTest::newRow("sender refused")
            << sendOptions(SmtpAuth::None, SmtpTls::None)
            << Script{"S: 220 ok\r\n",
                      "C: HELO urzad-pc\r\n",
                      "S: 250 ok\r\n",
                      "C: MAIL FROM:<urzad@gmina.pl>\r\n",
                      "S: 530 5.7.0 Authentication required\r\n",
                      "C: QUIT\r\n",
                      "S: 221 bye\r\n",
                      "C: <CLOSE>"}
            << "MAIL FROM:530"
            << SmtpText::commandRefused("MAIL FROM", "530 5.7.0 Authentication required");

        QTest::newRow("message refused after its end")
            << sendOptions(SmtpAuth::None, SmtpTls::None)
            << Script{"S: 220 ok\r\n",
                      "C: HELO urzad-pc\r\n",
                      "S: 250 ok\r\n",
                      "C: MAIL FROM:<urzad@gmina.pl>\r\n",
                      "S: 250 ok\r\n",
                      "C: RCPT TO:<jan@odbiorca.pl>\r\n",
                      "S: 250 ok\r\n",
                      "C: DATA\r\n",
                      "S: 354 go\r\n",
                      "C: <MESSAGE>",
                      "S: 552 5.3.4 Message size exceeds fixed limit\r\n",
                      "C: QUIT\r\n",
                      "S: 221 bye\r\n",
                      "C: <CLOSE>"}
            << "DATA:552" << SmtpText::dataRefused("552 5.3.4 Message size exceeds fixed limit");

        // The server is out of step with the dialogue: nothing more is written, not even QUIT,
        // which it could take for part of the letter.
        Script envelope{"S: 220 ok\r\n", "C: HELO urzad-pc\r\n",
                        "S: 250 ok\r\n", "C: MAIL FROM:<urzad@gmina.pl>\r\n",
                        "S: 250 ok\r\n", "C: RCPT TO:<jan@odbiorca.pl>\r\n",
                        "S: 250 ok\r\n", "C: DATA\r\n"};
        QTest::newRow("250 to DATA instead of 354")
            << sendOptions(SmtpAuth::None, SmtpTls::None)
            << envelope + Script{"S: 250 2.0.0 Ok\r\n", "C: <CLOSE>"} << "DATA:250"
            << SmtpText::unexpectedReply("DATA", "250 2.0.0 Ok");
        QTest::newRow("positive reply before the end of the data")
            << sendOptions(SmtpAuth::None, SmtpTls::None)
            << envelope +
                   Script{"S: 354 go\r\n", "C: <WRITING>", "S: 250 2.0.0 queued\r\n", "C: <CLOSE>"}
            << "DATA:250" << SmtpText::unexpectedReply("DATA", "250 2.0.0 queued");

        SmtpSessionOptions large = sendOptions(SmtpAuth::AutoSelect, SmtpTls::None);
        large.messageSize = 5000;
        QTest::newRow("larger than the server's SIZE: refused before MAIL FROM")
            << large
            << Script{"S: 220 ok\r\n", "C: EHLO urzad-pc\r\n", "S: 250-ok\r\n250 SIZE 4999\r\n",
                      "C: QUIT\r\n",   "S: 221 bye\r\n",       "C: <CLOSE>"}
            << "MAIL FROM:-1" << SmtpText::messageTooLarge(5000, 4999);

        QTest::newRow("Explicit without authentication, STARTTLS not offered: no clear text")
            << sendOptions(SmtpAuth::None, SmtpTls::Explicit)
            << Script{"S: 220 ok\r\n", "C: EHLO urzad-pc\r\n", "S: 250 ok\r\n",
                      "C: QUIT\r\n",   "S: 221 bye\r\n",       "C: <CLOSE>"}
            << "STARTTLS:-1" << SmtpText::noStartTls();

        QTest::newRow("421 in the middle")
            << sendOptions(SmtpAuth::None, SmtpTls::None)
            << Script{"S: 220 ok\r\n", "C: HELO urzad-pc\r\n", "S: 421 4.3.2 Shutting down\r\n",
                      "C: <CLOSE>"}
            << "HELO:421" << SmtpText::serverClosing("421 4.3.2 Shutting down");

        QTest::newRow("connection test: QUIT refused fails the test")
            << testOptions(SmtpAuth::None, SmtpTls::None)
            << Script{"S: 220 ok\r\n", "C: HELO urzad-pc\r\n", "S: 250 ok\r\n",
                      "C: QUIT\r\n",   "S: 500 what\r\n",      "C: <CLOSE>"}
            << "QUIT:500" << SmtpText::commandRefused("QUIT", "500 what");

        QTest::newRow("CRAM-MD5 with an empty challenge")
            << sendOptions(SmtpAuth::CramMd5, SmtpTls::None)
            << Script{"S: 220 ok\r\n",
                      "C: EHLO urzad-pc\r\n",
                      "S: 250-smtp.gmina.pl\r\n250 AUTH CRAM-MD5\r\n",
                      "C: AUTH CRAM-MD5\r\n",
                      "S: 334 \r\n",
                      "C: <CLOSE>"}
            << "AUTH:334" << SmtpText::badChallenge("CRAM-MD5");

        SmtpSessionOptions unselected = testOptions(SmtpAuth::None, SmtpTls::None);
        unselected.authType = -1;
        QTest::newRow("no authentication method selected: nothing is sent")
            << unselected << Script{"C: <CLOSE>"} << "CONNECT:-1" << SmtpText::unknownAuth(-1);

        SmtpSessionOptions tls = testOptions(SmtpAuth::None, SmtpTls::None);
        tls.tlsType = 3;
        QTest::newRow("unknown TLS mode")
            << tls << Script{"C: <CLOSE>"} << "CONNECT:-1" << SmtpText::unknownTls(3);

        QTest::newRow("a recipient that would smuggle a command")
            << sendOptions(SmtpAuth::None, SmtpTls::None,
                           {"jan@odbiorca.pl>\r\nRCPT TO:<inny@obcy.pl"})
            << Script{"C: <CLOSE>"} << "CONNECT:-1"
            << SmtpText::badAddress("jan@odbiorca.pl>\r\nRCPT TO:<inny@obcy.pl");

        QTest::newRow("no recipients")
            << sendOptions(SmtpAuth::None, SmtpTls::None, {}) << Script{"C: <CLOSE>"}
            << "CONNECT:-1" << SmtpText::noRecipients();
    }
    void failure()
    {
        QFETCH(SmtpSessionOptions, options);
        QFETCH(Script, script);
        QFETCH(QString, lastDone);
        QFETCH(QString, error);
        const Run run = play(options, script);
        QCOMPARE(run.transcript, script);
        QVERIFY(!run.done.isEmpty());
        QCOMPARE(run.done.last(), lastDone);
        QVERIFY(!run.outcome.success);
        QCOMPARE(run.outcome.errorText, error);
    }

    // Once the server has answered 250 to the end of the data it owns the letter: a failed
    // QUIT, or a connection lost at QUIT, is a note, not a failed submission.
    void quitFailsAfterAcceptedData()
    {
        Script script{"S: 220 ok\r\n", "C: HELO urzad-pc\r\n", "S: 250 ok\r\n"};
        script += deliver.mid(0, deliver.size() - 2);
        script += Script{"S: 451 4.3.0 Error: queue file write error\r\n", "C: <CLOSE>"};
        const Run run = play(sendOptions(SmtpAuth::None, SmtpTls::None), script);
        QCOMPARE(run.transcript, script);
        QCOMPARE(run.done.last(), QStringLiteral("QUIT:451"));
        QVERIFY(run.outcome.success);
        QVERIFY(run.outcome.errorText.isEmpty());
        QCOMPARE(run.outcome.quitError,
                 SmtpText::commandRefused("QUIT", "451 4.3.0 Error: queue file write error"));

        SmtpSession lost(sendOptions(SmtpAuth::None, SmtpTls::None));
        lost.start();
        const QList<SmtpReply> replies{
            {220, {"ok"}}, {250, {"ok"}}, {250, {"ok"}}, {250, {"ok"}}, {354, {"go"}}};
        for (const SmtpReply &r : replies)
            lost.replyReceived(r);
        QVERIFY(lost.isWritingMessage());
        lost.messageWritten();
        lost.replyReceived({250, {"queued"}});
        const SmtpStep end = lost.transportFailed(SmtpText::connectionLost("QUIT"));
        QCOMPARE(end.action, SmtpStep::Action::Close);
        QVERIFY(lost.outcome().success);
        QCOMPARE(lost.outcome().quitError, SmtpText::connectionLost("QUIT"));

        // Before the data is accepted the same loss is a failure.
        SmtpSession early(sendOptions(SmtpAuth::None, SmtpTls::None));
        early.start();
        for (const SmtpReply &r : replies)
            early.replyReceived(r);
        early.messageWritten();
        early.transportFailed(SmtpText::connectionLost("DATA"));
        QVERIFY(!early.outcome().success);
        QCOMPARE(early.outcome().failedRequest, SmtpRequest::Data);
    }

    // NTLM through libntlm, checked against the responses published for the password
    // "SecREt01" and the challenge 0123456789abcdef.
    void ntlm()
    {
        SmtpSessionOptions o = sendOptions(SmtpAuth::Ntlm, SmtpTls::None);
        o.credentials.username = QStringLiteral("DOMAIN\\user");
        o.credentials.password = QStringLiteral("SecREt01");
        SmtpSession session(o);
        session.start();
        session.replyReceived({220, {"ok"}});
        SmtpStep step = session.replyReceived({250, {"ok", "AUTH NTLM LOGIN"}});
        QVERIFY(step.bytes.startsWith("AUTH NTLM "));
        const QByteArray negotiate = QByteArray::fromBase64(step.bytes.mid(10).trimmed());
        QCOMPARE(negotiate.left(12), QByteArray("NTLMSSP\0\1\0\0\0", 12));

        QByteArray challenge("NTLMSSP\0\2\0\0\0", 12);
        challenge += QByteArray::fromHex("0c000c0030000000" // target name: 12 bytes at 48
                                         "01820000"         // flags
                                         "0123456789abcdef" // the challenge
                                         "0000000000000000"
                                         "0000000000000000");
        challenge += QByteArray("D\0O\0M\0A\0I\0N\0", 12);
        step = session.replyReceived({334, {challenge.toBase64()}});
        QCOMPARE(step.action, SmtpStep::Action::Send);
        const QByteArray answer = QByteArray::fromBase64(step.bytes.trimmed());
        QCOMPARE(answer.left(12), QByteArray("NTLMSSP\0\3\0\0\0", 12));
        auto field = [&](int at) {
            const uchar *p = reinterpret_cast<const uchar *>(answer.constData()) + at;
            const int len = p[0] | p[1] << 8;
            const int offset = p[4] | p[5] << 8 | p[6] << 16 | p[7] << 24;
            return answer.mid(offset, len);
        };
        QCOMPARE(field(12).toHex(), QByteArray("c337cd5cbd44fc9782a667af6d427c6de67c20c2d3e77c56"));
        QCOMPARE(field(20).toHex(), QByteArray("25a98c1c31e81847466b29b2df4680f39958fb8c213a9cc6"));
        QCOMPARE(field(28), QByteArray("D\0O\0M\0A\0I\0N\0", 12));
        QCOMPARE(field(36), QByteArray("u\0s\0e\0r\0", 8));
        step = session.replyReceived({235, {"ok"}});
        QCOMPARE(step.bytes, QByteArray("MAIL FROM:<urzad@gmina.pl>\r\n"));

        // A challenge that is not an NTLM type-2 message is never handed to libntlm.
        SmtpSession other(o);
        other.start();
        other.replyReceived({220, {"ok"}});
        other.replyReceived({250, {"ok", "AUTH NTLM"}});
        step = other.replyReceived({334, {QByteArray("NTLMSSP\0\3\0\0\0").toBase64()}});
        QCOMPARE(step.action, SmtpStep::Action::Close);
        QCOMPARE(other.outcome().errorText, SmtpText::badChallenge("NTLM"));
    }

    void refusedRecipientIsReported()
    {
        const Run run = play(
            sendOptions(SmtpAuth::None, SmtpTls::None, {"zly@odbiorca.pl", "jan@odbiorca.pl"}),
            {"S: 220 ok\r\n", "S: 250 ok\r\n", "S: 250 ok\r\n", "S: 550 5.1.1 no such user\r\n",
             "S: 250 ok\r\n", "S: 354 go\r\n", "S: 250 queued\r\n", "S: 221 bye\r\n"});
        QVERIFY(run.outcome.success);
        QCOMPARE(run.outcome.acceptedRecipients, QList<QByteArray>{"jan@odbiorca.pl"});
        QCOMPARE(run.outcome.refusedRecipients,
                 QStringList{"zly@odbiorca.pl: 550 5.1.1 no such user"});
    }
};

QTEST_GUILESS_MAIN(TestSmtpSession)
#include "test_smtp_session.moc"
