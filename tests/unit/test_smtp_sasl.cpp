// The session's authentication as scripted dialogues (SmtpDialogue.h): each mechanism over
// its published example, AutoSelect's choice, and NTLM through libntlm.

#include "SmtpDialogue.h"
#include "forward/Sasl.h"
#include "forward/SmtpTexts.h"

class TestSmtpSasl : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row pairs session options with a scripted exchange and the list of finished requests.
    // "S:" entries are server replies fed in, and "C:" entries are what the client must write.
    void dialogue_data()
    {
        QTest::addColumn<SmtpSessionOptions>("options");
        QTest::addColumn<Script>("script");
        QTest::addColumn<QStringList>("done");

        // The default credentials from sendOptions are replaced, so the client's answer can match
        // the published example byte for byte.
        SmtpSessionOptions rfc2195 = sendOptions(SmtpAuth::CramMd5, SmtpTls::None);
        rfc2195.credentials.username = QStringLiteral("tim");
        rfc2195.credentials.password = QStringLiteral("tanstaaftanstaaf");
        // AUTH CRAM-MD5 goes out with no initial response. The challenge arrives base64-encoded on
        // a 334, the client answers in one line, and 235 lets the deliver part continue.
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
        // This row runs the same exchange as CRAM-MD5 with HMAC-SHA1 in place of HMAC-MD5. The
        // digest in the answer is therefore 40 hex digits instead of 32, still preceded by the
        // user name and a space.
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

        // XOAUTH2 takes the token from the password field. Its initial response travels on the
        // AUTH line itself, so a single 235 ends authentication with no 334 step.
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
        // The brace list fills the credentials in order. The last two values, a host and a port,
        // are part of OAUTHBEARER's initial response, so they must match the example for the
        // encoded line to compare equal.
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

        // The default credentials are used here. AutoSelect must read both the older "AUTH=" line
        // and a lower-case mechanism name, and still prefer CRAM-MD5 over LOGIN and PLAIN.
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

        // With no AUTH line announced, no AUTH command is written. Yet "AUTH:0" still appears in
        // the finished list, and the letter is delivered.
        QTest::newRow("AutoSelect against a relay that announces no AUTH")
            << sendOptions(SmtpAuth::AutoSelect, SmtpTls::None)
            << Script{"S: 220 ok\r\n", "C: EHLO urzad-pc\r\n", "S: 250-ok\r\n250 8BITMIME\r\n"} +
                   deliver
            << QStringList{"CONNECT:0", "EHLO:0", "AUTH:0"} + deliverDone;
    }
    // The transcript must equal the script entry for entry, so a missing, extra or reordered
    // client line fails the row.
    void dialogue()
    {
        QFETCH(SmtpSessionOptions, options);
        QFETCH(Script, script);
        QFETCH(QStringList, done);
        const Run run = play(options, script);
        QCOMPARE(run.transcript, script);
        QCOMPARE(run.done, done);
        // QVERIFY2 prints the session's error text when the outcome is a failure.
        QVERIFY2(run.outcome.success, qPrintable(run.outcome.errorText));
        QVERIFY(run.outcome.errorText.isEmpty());
    }

    // NTLM through libntlm, checked against the responses published for the password
    // "SecREt01" and the challenge 0123456789abcdef.
    void ntlm()
    {
        // The session is driven by hand rather than by a script, so the base64 payloads can be
        // decoded and checked field by field.
        SmtpSessionOptions o = sendOptions(SmtpAuth::Ntlm, SmtpTls::None);
        o.credentials.username = QStringLiteral("DOMAIN\\user");
        o.credentials.password = QStringLiteral("SecREt01");
        SmtpSession session(o);
        session.start();
        session.replyReceived({220, {"ok"}});
        // With Ntlm chosen, the answer to this EHLO reply is AUTH NTLM carrying the base64 type-1
        // message on the same line.
        SmtpStep step = session.replyReceived({250, {"ok", "AUTH NTLM LOGIN"}});
        QVERIFY(step.bytes.startsWith("AUTH NTLM "));
        // mid(10) skips the ten characters of "AUTH NTLM ", and trimmed() drops the CRLF.
        const QByteArray negotiate = QByteArray::fromBase64(step.bytes.mid(10).trimmed());
        // Every NTLM message starts with the NUL-terminated NTLMSSP signature followed by a 32-bit
        // little-endian message type, here 1. That makes 12 bytes in all.
        QCOMPARE(negotiate.left(12), QByteArray("NTLMSSP\0\1\0\0\0", 12));

        QByteArray challenge("NTLMSSP\0\2\0\0\0", 12);
        // The fixed part ends at byte 48: 12 header bytes, an 8-byte name buffer, 4 flag bytes, 8
        // challenge bytes and 16 zero bytes. The name appended next therefore lands where the
        // buffer points.
        challenge += QByteArray::fromHex("0c000c0030000000" // target name: 12 bytes at 48
                                         "01820000"         // flags
                                         "0123456789abcdef" // the challenge
                                         "0000000000000000"
                                         "0000000000000000");
        // The domain is UTF-16LE, six characters in 12 bytes, matching the length given in the
        // name buffer.
        challenge += QByteArray("D\0O\0M\0A\0I\0N\0", 12);
        step = session.replyReceived({334, {challenge.toBase64()}});
        QCOMPARE(step.action, SmtpStep::Action::Send);
        const QByteArray answer = QByteArray::fromBase64(step.bytes.trimmed());
        QCOMPARE(answer.left(12), QByteArray("NTLMSSP\0\3\0\0\0", 12));
        // Reads a type-3 security buffer at the given offset. It takes a 16-bit little-endian
        // length at 'at' and a 32-bit little-endian offset four bytes later, then returns that
        // slice of the answer.
        auto field = [&](int at) {
            const uchar *p = reinterpret_cast<const uchar *>(answer.constData()) + at;
            const int len = p[0] | p[1] << 8;
            const int offset = p[4] | p[5] << 8 | p[6] << 16 | p[7] << 24;
            return answer.mid(offset, len);
        };
        // Offsets 12 and 20 hold the LM and NT responses. Each is 24 bytes (48 hex digits) and
        // must equal the published value for this password and challenge.
        QCOMPARE(field(12).toHex(), QByteArray("c337cd5cbd44fc9782a667af6d427c6de67c20c2d3e77c56"));
        QCOMPARE(field(20).toHex(), QByteArray("25a98c1c31e81847466b29b2df4680f39958fb8c213a9cc6"));
        // Offsets 28 and 36 hold the domain and the user, both UTF-16LE. The configured user name
        // is split at the backslash, so only "user" goes in the user field.
        QCOMPARE(field(28), QByteArray("D\0O\0M\0A\0I\0N\0", 12));
        QCOMPARE(field(36), QByteArray("u\0s\0e\0r\0", 8));
        // After 235 the session moves straight to the envelope.
        step = session.replyReceived({235, {"ok"}});
        QCOMPARE(step.bytes, QByteArray("MAIL FROM:<urzad@gmina.pl>\r\n"));

        // A challenge that is not an NTLM type-2 message is never handed to libntlm.
        SmtpSession other(o);
        other.start();
        other.replyReceived({220, {"ok"}});
        other.replyReceived({250, {"ok", "AUTH NTLM"}});
        step = other.replyReceived({334, {QByteArray("NTLMSSP\0\3\0\0\0").toBase64()}});
        // The session closes without QUIT, and the error names the mechanism whose challenge was
        // bad.
        QCOMPARE(step.action, SmtpStep::Action::Close);
        QCOMPARE(other.outcome().errorText, SmtpText::badChallenge("NTLM"));
    }
};

QTEST_GUILESS_MAIN(TestSmtpSasl)
#include "test_smtp_sasl.moc"
