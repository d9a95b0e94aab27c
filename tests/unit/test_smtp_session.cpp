// The SMTP session's rules as scripted dialogues (SmtpDialogue.h): the order of requests for
// each TLS mode and purpose, SIZE, and every failure with what follows it. The
// authentication mechanisms have their own file (test_smtp_sasl.cpp).

#include "SmtpDialogue.h"
#include "forward/SmtpTexts.h"

class TestSmtpSession : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The sizes read as people read them, with the exact count beside them.
    void tooLargeNamesBothSizes_data()
    {
        // Both sizes are qint64, so counts beyond the int range can be formatted.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("text");
        // U+00A0 is the no-break space that separates digit groups in the longer counts.
        const QString nb = QStringLiteral("\u00A0");
        // Below 1024 bytes only the plain byte count is shown, with no unit conversion and no
        // count in parentheses.
        QTest::newRow("bytes") << qint64(900) << qint64(512)
                               << QStringLiteral(
                                      "ma 900 B, a serwer przyjmuje wiadomości do 512 B.");
        // Polish groups digits from five up, with a no-break space.
        QTest::newRow("kilobytes") << qint64(4122) << qint64(3000)
                                   << QStringLiteral("ma 4,0 kB (4122 B), a serwer przyjmuje "
                                                     "wiadomości do 2,9 kB (3000 B).");
        // Units are binary, with one decimal after a comma. 3000 / 1024 = 2.93 shows as 2,9 kB
        // (3000 / 1000 would give 3,0), and 4122 / 1024 = 4.03 as 4,0 kB. 12998001 / 1048576 =
        // 12.40 gives 12,4 MB, and 10485760 / 1048576 gives exactly 10,0 MB.
        QTest::newRow("megabytes") << qint64(12998001) << qint64(10485760)
                                   << "ma 12,4 MB (12" + nb + "998" + nb +
                                          "001 B), a serwer przyjmuje wiadomości do 10,0 MB (10" +
                                          nb + "485" + nb + "760 B).";
    }
    void tooLargeNamesBothSizes()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, limit);
        QFETCH(QString, text);
        // Every text starts with the same lead-in, so each row holds only the part that names the
        // two sizes.
        QCOMPARE(SmtpText::messageTooLarge(size, limit),
                 QStringLiteral("Wiadomość jest za duża dla serwera SMTP: ") + text);
    }

    void dialogue_data()
    {
        // Same columns as in the authentication file, so both suites replay rows through play()
        // the same way.
        QTest::addColumn<SmtpSessionOptions>("options");
        QTest::addColumn<Script>("script");
        QTest::addColumn<QStringList>("done");

        // With no authentication and no TLS the session greets with HELO instead of EHLO. The
        // server's single 250 line is enough to reach the envelope.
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
        // 4242 equals the limit the second EHLO announces, so a size equal to the limit passes.
        // The row further down refuses 5000 against 4999.
        sized.messageSize = 4242;
        // The first EHLO announces SIZE 10, which would refuse 4242, so the row passing shows only
        // the post-STARTTLS announcement counts. deliver.mid(1) drops deliver's plain MAIL FROM
        // line, replaced above by the one carrying SIZE=.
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

        // AutoSelect with no AUTH line in the EHLO reply skips authentication. That is why these
        // rows go straight from EHLO to MAIL FROM.
        SmtpSessionOptions unlimited = sendOptions(SmtpAuth::AutoSelect, SmtpTls::None);
        unlimited.messageSize = 70000;
        // A bare SIZE keyword sets no limit, but the message size is still declared.
        QTest::newRow("SIZE without a limit: declared all the same")
            << unlimited
            << Script{"S: 220 ok\r\n", "C: EHLO urzad-pc\r\n", "S: 250-ok\r\n250 SIZE\r\n",
                      "C: MAIL FROM:<urzad@gmina.pl> SIZE=70000\r\n"} +
                   deliver.mid(1)
            << QStringList{"CONNECT:0", "EHLO:0", "AUTH:0"} + deliverDone;

        // The same options again, but with no SIZE in the reply the full deliver script applies,
        // whose MAIL FROM carries no SIZE parameter.
        QTest::newRow("no SIZE announced: none declared")
            << unlimited
            << Script{"S: 220 ok\r\n", "C: EHLO urzad-pc\r\n", "S: 250 ok\r\n"} + deliver
            << QStringList{"CONNECT:0", "EHLO:0", "AUTH:0"} + deliverDone;

        // PIPELINING in the first reply changes nothing. "C: <TLS>" marks where the connection is
        // handed to TLS, and AUTH is sent only after that and the second EHLO.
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

        // The 550 for the first address is recorded and the session moves on to the next RCPT.
        // DATA follows because one recipient remained.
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

        // testOptions stop before the envelope: QUIT follows HELO directly, and QUIT's own entry
        // ends the finished list.
        QTest::newRow("connection test, no authentication: HELO, QUIT")
            << testOptions(SmtpAuth::None, SmtpTls::None)
            << Script{"S: 220 ok\r\n", "C: HELO urzad-pc\r\n", "S: 250 ok\r\n",
                      "C: QUIT\r\n",   "S: 221 bye\r\n",       "C: <CLOSE>"}
            << QStringList{"CONNECT:0", "HELO:0", "QUIT:0"};

        // Even without authentication the test upgrades and repeats EHLO before quitting, so the
        // TLS path is exercised.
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
        // The Probe purpose stops right after the TLS handshake. No second EHLO and no AUTH are
        // sent, although Plain is configured.
        QTest::newRow("certificate probe, Explicit")
            << probe
            << Script{"S: 220 ok\r\n",   "C: EHLO urzad-pc\r\n", "S: 250-ok\r\n250 STARTTLS\r\n",
                      "C: STARTTLS\r\n", "S: 220 go\r\n",        "C: <TLS>",
                      "C: QUIT\r\n",     "S: 221 bye\r\n",       "C: <CLOSE>"}
            << QStringList{"CONNECT:0", "EHLO:0", "STARTTLS:0", "QUIT:0"};
        // tlsType is a plain int, so the enum is cast. With Implicit there is no STARTTLS step,
        // and the probe quits right after the greeting, without EHLO.
        probe.tlsType = int(SmtpTls::Implicit);
        QTest::newRow("certificate probe, Implicit")
            << probe << Script{"S: 220 ok\r\n", "C: QUIT\r\n", "S: 221 bye\r\n", "C: <CLOSE>"}
            << QStringList{"CONNECT:0", "QUIT:0"};

        // This follows the sending path up to AUTH, then sends QUIT in place of MAIL FROM.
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
        // Comparing the whole transcript checks the client's exact bytes and order, not only that
        // the session finished.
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
        // lastDone is the final entry of the finished list. It holds the failed request with the
        // server's code, or -1 when the session gave up before sending that request.
        QTest::addColumn<QString>("error");

        // Even a refused greeting is answered with QUIT. The expected error carries the whole
        // reply line, code included.
        QTest::newRow("greeting refused")
            << sendOptions(SmtpAuth::None, SmtpTls::None)
            << Script{"S: 554 5.7.1 No service for you\r\n", "C: QUIT\r\n", "S: 221 bye\r\n",
                      "C: <CLOSE>"}
            << "CONNECT:554" << SmtpText::greetingRefused("554 5.7.1 No service for you");

        // The error names the mechanism and quotes the server's full reply line.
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
        // The 334 carries the server's error details, and the client answers it with an empty
        // line. AUTH is charged with the failure only when the 535 follows.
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

        // STARTTLS is missing from the reply, so the session quits instead of continuing in clear
        // text. The -1 shows STARTTLS was never sent.
        QTest::newRow("STARTTLS not offered while Explicit is chosen: never sent")
            << sendOptions(SmtpAuth::Plain, SmtpTls::Explicit)
            << Script{"S: 220 ok\r\n", "C: EHLO urzad-pc\r\n", "S: 250-ok\r\n250 AUTH PLAIN\r\n",
                      "C: QUIT\r\n",   "S: 221 bye\r\n",       "C: <CLOSE>"}
            << "STARTTLS:-1" << SmtpText::noStartTls();

        // A refusal to the STARTTLS command itself is charged to STARTTLS with the server's 454,
        // and QUIT still follows.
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

        // The error quotes the server's mechanism list as it was announced.
        QTest::newRow("AutoSelect with nothing in common")
            << sendOptions(SmtpAuth::AutoSelect, SmtpTls::None)
            << Script{"S: 220 ok\r\n",
                      "C: EHLO urzad-pc\r\n",
                      "S: 250-smtp.gmina.pl\r\n250 AUTH GSSAPI SCRAM-SHA-256\r\n",
                      "C: QUIT\r\n",
                      "S: 221 bye\r\n",
                      "C: <CLOSE>"}
            << "AUTH:-1" << SmtpText::noCommonAuth("GSSAPI SCRAM-SHA-256");

        // The finished entry takes the code of the last refusal. The error lists every refused
        // address with its reply, in the order tried, joined by "; ".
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

        // A refused sender stops the envelope before any RCPT, and the server still gets QUIT.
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

        // A 552 after the message is charged to DATA. The server is still in step here, so QUIT
        // follows.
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
        // A 250 arrives where DATA expects 354, and the failure is charged to DATA with that code.
        QTest::newRow("250 to DATA instead of 354")
            << sendOptions(SmtpAuth::None, SmtpTls::None)
            << envelope + Script{"S: 250 2.0.0 Ok\r\n", "C: <CLOSE>"} << "DATA:250"
            << SmtpText::unexpectedReply("DATA", "250 2.0.0 Ok");
        // "<WRITING>" marks a reply arriving while the message is still being written. The session
        // stops and closes, charging DATA with the early 250.
        QTest::newRow("positive reply before the end of the data")
            << sendOptions(SmtpAuth::None, SmtpTls::None)
            << envelope +
                   Script{"S: 354 go\r\n", "C: <WRITING>", "S: 250 2.0.0 queued\r\n", "C: <CLOSE>"}
            << "DATA:250" << SmtpText::unexpectedReply("DATA", "250 2.0.0 queued");

        SmtpSessionOptions large = sendOptions(SmtpAuth::AutoSelect, SmtpTls::None);
        large.messageSize = 5000;
        // 5000 is one byte over the announced 4999, so MAIL FROM is never sent (-1). The server is
        // still in step and gets QUIT.
        QTest::newRow("larger than the server's SIZE: refused before MAIL FROM")
            << large
            << Script{"S: 220 ok\r\n", "C: EHLO urzad-pc\r\n", "S: 250-ok\r\n250 SIZE 4999\r\n",
                      "C: QUIT\r\n",   "S: 221 bye\r\n",       "C: <CLOSE>"}
            << "MAIL FROM:-1" << SmtpText::messageTooLarge(5000, 4999);

        // This is the failing counterpart of the Explicit-without-authentication row: a reply
        // lacking STARTTLS ends the session with the same noStartTls text as when a password is
        // configured.
        QTest::newRow("Explicit without authentication, STARTTLS not offered: no clear text")
            << sendOptions(SmtpAuth::None, SmtpTls::Explicit)
            << Script{"S: 220 ok\r\n", "C: EHLO urzad-pc\r\n", "S: 250 ok\r\n",
                      "C: QUIT\r\n",   "S: 221 bye\r\n",       "C: <CLOSE>"}
            << "STARTTLS:-1" << SmtpText::noStartTls();

        // After 421 the session closes at once without QUIT. The code is charged to HELO, the
        // request it answered.
        QTest::newRow("421 in the middle")
            << sendOptions(SmtpAuth::None, SmtpTls::None)
            << Script{"S: 220 ok\r\n", "C: HELO urzad-pc\r\n", "S: 421 4.3.2 Shutting down\r\n",
                      "C: <CLOSE>"}
            << "HELO:421" << SmtpText::serverClosing("421 4.3.2 Shutting down");

        // In a connection test the QUIT answer decides the outcome, unlike after accepted data in
        // a send.
        QTest::newRow("connection test: QUIT refused fails the test")
            << testOptions(SmtpAuth::None, SmtpTls::None)
            << Script{"S: 220 ok\r\n", "C: HELO urzad-pc\r\n", "S: 250 ok\r\n",
                      "C: QUIT\r\n",   "S: 500 what\r\n",      "C: <CLOSE>"}
            << "QUIT:500" << SmtpText::commandRefused("QUIT", "500 what");

        // An empty challenge is refused before any answer is written, and the session closes
        // without QUIT while the exchange is still open.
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
        // authType is a plain int, so -1 names no method and the error reports the value back.
        unselected.authType = -1;
        // Options are checked before any I/O. The script holds only the close, and even CONNECT is
        // reported with -1.
        QTest::newRow("no authentication method selected: nothing is sent")
            << unselected << Script{"C: <CLOSE>"} << "CONNECT:-1" << SmtpText::unknownAuth(-1);

        SmtpSessionOptions tls = testOptions(SmtpAuth::None, SmtpTls::None);
        // 3 is outside the TLS modes used by the other rows, and the error reports the value back.
        tls.tlsType = 3;
        QTest::newRow("unknown TLS mode")
            << tls << Script{"C: <CLOSE>"} << "CONNECT:-1" << SmtpText::unknownTls(3);

        // The CRLF inside the address would begin a new command line, so the address is refused
        // before connecting and quoted as given.
        QTest::newRow("a recipient that would smuggle a command")
            << sendOptions(SmtpAuth::None, SmtpTls::None,
                           {"jan@odbiorca.pl>\r\nRCPT TO:<inny@obcy.pl"})
            << Script{"C: <CLOSE>"} << "CONNECT:-1"
            << SmtpText::badAddress("jan@odbiorca.pl>\r\nRCPT TO:<inny@obcy.pl");

        // An empty recipient list fails the same way, before anything is read or written.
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
        // The non-empty check comes first, so last() is never called on an empty list.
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
        // Dropping deliver's last two entries leaves the script ending on the client's QUIT, so
        // the 451 answers QUIT.
        script += deliver.mid(0, deliver.size() - 2);
        script += Script{"S: 451 4.3.0 Error: queue file write error\r\n", "C: <CLOSE>"};
        const Run run = play(sendOptions(SmtpAuth::None, SmtpTls::None), script);
        QCOMPARE(run.transcript, script);
        QCOMPARE(run.done.last(), QStringLiteral("QUIT:451"));
        // The 451 goes into quitError, while the submission still counts as successful and
        // errorText stays empty.
        QVERIFY(run.outcome.success);
        QVERIFY(run.outcome.errorText.isEmpty());
        QCOMPARE(run.outcome.quitError,
                 SmtpText::commandRefused("QUIT", "451 4.3.0 Error: queue file write error"));

        // This part drives the session by hand, so a connection loss can be injected at QUIT.
        SmtpSession lost(sendOptions(SmtpAuth::None, SmtpTls::None));
        lost.start();
        // One reply per request: greeting, HELO, MAIL FROM, RCPT TO and DATA, the last a 354.
        const QList<SmtpReply> replies{
            {220, {"ok"}}, {250, {"ok"}}, {250, {"ok"}}, {250, {"ok"}}, {354, {"go"}}};
        for (const SmtpReply &r : replies)
            lost.replyReceived(r);
        // After 354 the session waits for the caller to write the message and then call
        // messageWritten().
        QVERIFY(lost.isWritingMessage());
        lost.messageWritten();
        // This 250 accepts the data, and QUIT goes out next.
        lost.replyReceived({250, {"queued"}});
        // transportFailed reports the dropped connection. The step it returns only closes.
        const SmtpStep end = lost.transportFailed(SmtpText::connectionLost("QUIT"));
        QCOMPARE(end.action, SmtpStep::Action::Close);
        QVERIFY(lost.outcome().success);
        QCOMPARE(lost.outcome().quitError, SmtpText::connectionLost("QUIT"));

        // Before the data is accepted the same loss is a failure.
        SmtpSession early(sendOptions(SmtpAuth::None, SmtpTls::None));
        early.start();
        for (const SmtpReply &r : replies)
            early.replyReceived(r);
        // messageWritten without a following 250 leaves the data unaccepted, so the same loss now
        // fails the session and names Data as the failed request.
        early.messageWritten();
        early.transportFailed(SmtpText::connectionLost("DATA"));
        QVERIFY(!early.outcome().success);
        QCOMPARE(early.outcome().failedRequest, SmtpRequest::Data);
    }
    void refusedRecipientIsReported()
    {
        // The transcript is not compared here. The check is only on the outcome's recipient lists.
        const Run run = play(
            sendOptions(SmtpAuth::None, SmtpTls::None, {"zly@odbiorca.pl", "jan@odbiorca.pl"}),
            {"S: 220 ok\r\n", "S: 250 ok\r\n", "S: 250 ok\r\n", "S: 550 5.1.1 no such user\r\n",
             "S: 250 ok\r\n", "S: 354 go\r\n", "S: 250 queued\r\n", "S: 221 bye\r\n"});
        QVERIFY(run.outcome.success);
        // Accepted addresses are raw bytes without angle brackets. Each refusal is text that pairs
        // the address with the server's full reply.
        QCOMPARE(run.outcome.acceptedRecipients, QList<QByteArray>{"jan@odbiorca.pl"});
        QCOMPARE(run.outcome.refusedRecipients,
                 QStringList{"zly@odbiorca.pl: 550 5.1.1 no such user"});
    }
};

QTEST_GUILESS_MAIN(TestSmtpSession)
#include "test_smtp_session.moc"
