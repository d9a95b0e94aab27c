// Real submissions to a real SMTP server (aiosmtpd on 127.0.0.1): plain, STARTTLS and
// implicit TLS with a certificate from a test authority, each authentication the server
// offers, and the stored message read back with Python's e-mail parser; a certificate that
// cannot be verified, trusted by its fingerprint; a size limit.

#include "forward/MimeComposer.h"
#include "forward/SmtpClient.h"
#include "forward/SmtpTexts.h"
#include "tests/support/SmtpSink.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Sends a fixed letter to a local SMTP sink started with a chosen TLS mode, certificate,
// credentials and limits, then checks what the sink reports. Each test composes the letter into a
// spool with composeMail and hands it to an SmtpClient send, probe or connection test, then waits
// for the finished signal. Afterwards the sink reports the commands it got and the stored messages
// with their envelopes, and readMail parses a stored message into JSON so headers, body and
// attachments can be compared with what was sent. User and Password are shared by sink and client,
// and attachments() is called both to build the letter and to check it, so its output must stay
// the same on every call.
const QString User = QStringLiteral("urzad@gmina.pl");
const QString Password = QStringLiteral("Tajne hasło 1");

// The name and contents of one file that is written for the letter and compared after delivery.
struct Attachment
{
    QString name;
    QByteArray data;
};

QList<Attachment> attachments()
{
    QByteArray binary;
    // 70,000 bytes from a fixed formula of the index, so sender and checker get identical data
    // without a stored file.
    for (int i = 0; i < 70000; ++i)
        binary.append(char((i * 131) ^ (i >> 8)));
    return {{QStringLiteral("Wezwanie – termin złożenia wyjaśnień.pdf"), binary},
            {QStringLiteral("załącznik nr 2.txt"), QByteArray(".kropka\r\n.\r\nkoniec")}};
}

// Writes each attachment into dir under its own name and lists the paths, so dir must stay alive
// until composeMail has read them.
OutgoingMail letter(const QTemporaryDir &dir)
{
    OutgoingMail m;
    m.fromName = QStringLiteral("Urząd Gminy Żółkiewka");
    m.fromAddress = QStringLiteral("sekretariat@zolkiewka.pl");
    // A quoted display name containing a comma and a non-ASCII name, so splitting and encoding of
    // the address list are both exercised.
    m.to = QStringLiteral("\"Kowalski, Jan\" <jan@odbiorca.pl>, Ewa Łuczak <ewa@odbiorca.pl>");
    m.cc = QStringLiteral("kancelaria@zolkiewka.pl");
    m.subject = QStringLiteral("Tarnvel - Zawiadomienie o wszczęciu postępowania");
    // CRLF lines, one starting with a dot; readMail returns them with LF endings and a final
    // newline.
    m.body = QStringLiteral("Przekazana wiadomość z systemu eDoręczeń\r\n.linia z kropką\r\n"
                            "--- poniżej treść wiadomości ---\r\nTreść.");
    for (const Attachment &a : attachments()) {
        QFile f(dir.filePath(a.name));
        f.open(QIODevice::WriteOnly);
        f.write(a.data);
        m.attachments.append(f.fileName());
    }
    return m;
}

// A value, not an array: QJsonArray{pair(...)} must nest it whatever the compiler, while an
// array there is copied by some compilers and nested by others.
QJsonValue pair(const QString &name, const QString &address)
{
    return QJsonArray{name, address};
}

SmtpSink::Options sinkOptions(const QString &tls, const QString &cert = QStringLiteral("ca"))
{
    // The certificate kind defaults to the one issued by the test authority; the credentials are
    // always the shared ones.
    SmtpSink::Options o;
    o.tls = tls;
    o.cert = cert;
    o.user = User;
    o.password = Password;
    return o;
}

SmtpServerSettings settings(const SmtpSink &sink, SmtpTls tls, SmtpAuth auth = SmtpAuth::Plain)
{
    // The enum values are stored as ints in the settings.
    SmtpServerSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = sink.port();
    s.tlsType = int(tls);
    s.authType = int(auth);
    s.username = User;
    s.password = Password;
    return s;
}

// A client that trusts the sink's test authority, as a system would trust a public one.
void trustSinkAuthority(SmtpClient &client, const SmtpSink &sink)
{
    client.setExtraCaCertificates(QSslCertificate::fromPath(sink.caFile()));
}

// Runs one session to its end; true when it succeeded.
template <typename Start> bool finish(SmtpClient &client, Start start)
{
    // The spy exists before start() runs, so a finished signal emitted during it is not missed.
    QSignalSpy finished(&client, &SmtpClient::finished);
    start();
    // A timeout also returns false, so a caller expecting failure cannot tell a hung session from
    // a refusal.
    if (!finished.wait(30000))
        return false;
    return finished.at(0).at(0).toBool();
}

} // namespace

class TestSmtpAiosmtpd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void submission_data()
    {
        // The rows give TLS as 0 plain, 1 implicit and 2 STARTTLS, and authentication as 0 none, 1
        // PLAIN, 2 LOGIN, 3 CRAM-MD5 and 6 AutoSelect, which is expected to settle on CRAM-MD5.
        QTest::addColumn<QString>("tls");
        QTest::addColumn<int>("tlsType");
        QTest::addColumn<int>("authType");
        QTest::addColumn<QString>("mechanism"); // what the server saw; empty: no AUTH
        QTest::newRow("plain, no authentication") << "none" << 0 << 0 << "";
        QTest::newRow("plain, PLAIN") << "none" << 0 << 1 << "PLAIN";
        QTest::newRow("plain, LOGIN") << "none" << 0 << 2 << "LOGIN";
        QTest::newRow("plain, CRAM-MD5") << "none" << 0 << 3 << "CRAM-MD5";
        QTest::newRow("STARTTLS, no authentication") << "starttls" << 2 << 0 << "";
        QTest::newRow("STARTTLS, PLAIN") << "starttls" << 2 << 1 << "PLAIN";
        QTest::newRow("STARTTLS, LOGIN") << "starttls" << 2 << 2 << "LOGIN";
        QTest::newRow("STARTTLS, AutoSelect picks CRAM-MD5") << "starttls" << 2 << 6 << "CRAM-MD5";
        QTest::newRow("implicit TLS, PLAIN") << "implicit" << 1 << 1 << "PLAIN";
        QTest::newRow("implicit TLS, CRAM-MD5") << "implicit" << 1 << 3 << "CRAM-MD5";
    }
    void submission()
    {
        QFETCH(QString, tls);
        QFETCH(int, tlsType);
        QFETCH(int, authType);
        QFETCH(QString, mechanism);
        SmtpSink sink;
        SmtpSink::Options options;
        options.tls = tls;
        // The sink gets credentials only when the row authenticates.
        if (authType != 0) {
            options.user = User;
            options.password = Password;
        }
        QVERIFY2(sink.start(options), qPrintable(sink.errorString()));

        QTemporaryDir dir;
        const std::unique_ptr<MailSpool> spool = composeMail(letter(dir));
        SmtpServerSettings server;
        server.host = QStringLiteral("127.0.0.1");
        server.port = sink.port();
        server.tlsType = tlsType;
        server.authType = authType;
        server.username = User;
        server.password = Password;
        SmtpClient client;
        trustSinkAuthority(client, sink);
        QSignalSpy finished(&client, &SmtpClient::finished);
        client.send(server, *spool);
        QVERIFY(finished.wait(30000));
        QVERIFY2(finished.at(0).at(0).toBool(), qPrintable(client.lastErrorText()));
        // The session ended with a clean QUIT, and no certificate was held back for the user,
        // since the test authority is trusted.
        QVERIFY(client.outcome().quitError.isEmpty());
        QVERIFY(client.untrustedCertificate().isNull());

        const QStringList stored = sink.messages();
        QCOMPARE(stored.size(), 1);
        const QJsonObject envelope = SmtpSink::envelope(stored.first());
        QCOMPARE(envelope.value("mail_from").toString(), "sekretariat@zolkiewka.pl");
        // The envelope recipients are the To addresses followed by Cc, without display names.
        QCOMPARE(envelope.value("rcpt_tos").toArray(),
                 (QJsonArray{"jan@odbiorca.pl", "ewa@odbiorca.pl", "kancelaria@zolkiewka.pl"}));
        QCOMPARE(envelope.value("mechanism").toString(), mechanism);
        // The sink marks only STARTTLS sessions; implicit TLS rows expect false here.
        QCOMPARE(envelope.value("tls").toBool(), tls == "starttls");

        QString error;
        const QJsonObject mail = readMail(stored.first(), &error);
        QVERIFY2(!mail.isEmpty(), qPrintable(error));
        // Python's parser found no defects in the composed message.
        QCOMPARE(mail.value("defects").toArray(), QJsonArray());
        QCOMPARE(mail.value("subject").toString(),
                 QStringLiteral("Tarnvel - Zawiadomienie o wszczęciu postępowania"));
        QCOMPARE(mail.value("from").toArray(),
                 QJsonArray{pair("Urząd Gminy Żółkiewka", "sekretariat@zolkiewka.pl")});
        QCOMPARE(mail.value("to").toArray(), (QJsonArray{pair("Kowalski, Jan", "jan@odbiorca.pl"),
                                                         pair("Ewa Łuczak", "ewa@odbiorca.pl")}));
        QCOMPARE(mail.value("cc").toArray(), QJsonArray{pair("", "kancelaria@zolkiewka.pl")});
        QCOMPARE(mail.value("x_mailer").toString(), "Tarnvel v" TARNVEL_VERSION_STRING);
        QCOMPARE(mail.value("body").toString(),
                 QStringLiteral("Przekazana wiadomość z systemu eDoręczeń\n.linia z kropką\n"
                                "--- poniżej treść wiadomości ---\nTreść.\n"));
        const QJsonArray got = mail.value("attachments").toArray();
        const QList<Attachment> sent = attachments();
        QCOMPARE(got.size(), sent.size());
        // Names, sizes and SHA-256 hashes are compared in the order sent; the hashes cover both
        // the binary file and the dot lines.
        for (int i = 0; i < sent.size(); ++i) {
            QCOMPARE(got[i].toObject().value("filename").toString(), sent[i].name);
            QCOMPARE(got[i].toObject().value("size").toInt(), sent[i].data.size());
            QCOMPARE(got[i].toObject().value("sha256").toString().toLatin1(),
                     QCryptographicHash::hash(sent[i].data, QCryptographicHash::Sha256).toHex());
        }
        sink.stop();
    }

    // The sink refuses the messages it was told to, by their count over all sessions, and
    // keeps only the others.
    void refusedData()
    {
        SmtpSink sink;
        SmtpSink::Options options;
        // Refuses the 2nd and 4th messages counted over all sessions. Each loop pass uses a new
        // client and session, so the count spans connections.
        options.refuseData = {2, 4};
        QVERIFY2(sink.start(options), qPrintable(sink.errorString()));
        QTemporaryDir dir;
        SmtpServerSettings server;
        server.host = QStringLiteral("127.0.0.1");
        server.port = sink.port();
        server.authType = int(SmtpAuth::None);
        QStringList results;
        for (int i = 1; i <= 4; ++i) {
            OutgoingMail m = letter(dir);
            m.subject = QString::number(i);
            const std::unique_ptr<MailSpool> spool = composeMail(m);
            SmtpClient client;
            QSignalSpy finished(&client, &SmtpClient::finished);
            client.send(server, *spool);
            QVERIFY(finished.wait(30000));
            // On failure the client's error text is recorded, and it must carry the server's 554
            // reply.
            results << (finished.at(0).at(0).toBool() ? QStringLiteral("ok")
                                                      : client.lastErrorText());
        }
        QCOMPARE(results.at(0), QStringLiteral("ok"));
        QVERIFY2(results.at(1).contains("554 5.6.0 Refused by the test"), qPrintable(results[1]));
        QCOMPARE(results.at(2), QStringLiteral("ok"));
        QVERIFY2(results.at(3).contains("554 5.6.0 Refused by the test"), qPrintable(results[3]));
        QStringList subjects;
        for (const QString &eml : sink.messages())
            subjects << readMail(eml).value("subject").toString();
        QCOMPARE(subjects, QStringList({"1", "3"}));
    }

    void wrongPassword()
    {
        SmtpSink sink;
        QVERIFY2(sink.start(sinkOptions("starttls")), qPrintable(sink.errorString()));
        // Authentication fails after STARTTLS. requestDone records each step with its reply code,
        // or 0 for success, and the client still ends with QUIT.
        SmtpServerSettings server = settings(sink, SmtpTls::Explicit);
        server.password = QStringLiteral("złe");
        SmtpClient client;
        trustSinkAuthority(client, sink);
        QStringList done;
        connect(&client, &SmtpClient::requestDone, this, [&](SmtpRequest r, int e) {
            done.append(smtpRequestName(r) + ':' + QString::number(e));
        });
        QSignalSpy finished(&client, &SmtpClient::finished);
        client.testConnection(server);
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        // The error text names the mechanism and quotes the server's reply.
        QCOMPARE(client.lastErrorText(),
                 SmtpText::authRefused("PLAIN", "535 5.7.8 Authentication credentials invalid"));
        QCOMPARE(done, (QStringList{"CONNECT:0", "EHLO:0", "STARTTLS:0", "EHLO:0", "AUTH:535"}));
        QVERIFY(sink.messages().isEmpty());
        // The server was told goodbye, not left with a dead connection.
        QTRY_COMPARE(sink.commands(), (QStringList{"EHLO", "STARTTLS", "EHLO", "AUTH", "QUIT"}));
    }

    void connectionTestOverStartTls()
    {
        SmtpSink sink;
        QVERIFY2(sink.start(sinkOptions("starttls")), qPrintable(sink.errorString()));
        // testConnection runs the dialogue up to QUIT with LOGIN and sends no MAIL.
        const SmtpServerSettings server = settings(sink, SmtpTls::Explicit, SmtpAuth::Login);
        SmtpClient client;
        trustSinkAuthority(client, sink);
        QStringList done;
        connect(&client, &SmtpClient::requestDone, this, [&](SmtpRequest r, int e) {
            done.append(smtpRequestName(r) + ':' + QString::number(e));
        });
        QSignalSpy finished(&client, &SmtpClient::finished);
        client.testConnection(server);
        QVERIFY(finished.wait(30000));
        QVERIFY2(finished.at(0).at(0).toBool(), qPrintable(client.lastErrorText()));
        QCOMPARE(done,
                 (QStringList{"CONNECT:0", "EHLO:0", "STARTTLS:0", "EHLO:0", "AUTH:0", "QUIT:0"}));
    }

    // A certificate that cannot be verified (no authority vouches for it, or it names another
    // server) stops the session at the handshake: no AUTH, no MAIL reaches the server, and
    // the client reports the certificate for the user to judge.
    void unverifiedCertificateRefused_data()
    {
        QTest::addColumn<QString>("tls");
        QTest::addColumn<QString>("cert");
        QTest::addColumn<QStringList>("seen"); // the commands the server got
        QTest::newRow("STARTTLS, self-signed") << "starttls"
                                               << "self-signed" << QStringList{"EHLO", "STARTTLS"};
        QTest::newRow("STARTTLS, another server's name")
            << "starttls"
            << "other-name" << QStringList{"EHLO", "STARTTLS"};
        QTest::newRow("implicit TLS, self-signed") << "implicit"
                                                   << "self-signed" << QStringList();
    }
    void unverifiedCertificateRefused()
    {
        QFETCH(QString, tls);
        QFETCH(QString, cert);
        QFETCH(QStringList, seen);
        SmtpSink sink;
        QVERIFY2(sink.start(sinkOptions(tls, cert)), qPrintable(sink.errorString()));
        // Every row that is not implicit uses STARTTLS.
        const SmtpTls mode = tls == "implicit" ? SmtpTls::Implicit : SmtpTls::Explicit;
        QTemporaryDir dir;
        const std::unique_ptr<MailSpool> spool = composeMail(letter(dir));
        SmtpClient client;
        trustSinkAuthority(client, sink);
        // Trusting the test authority is not enough: the self-signed certificate was not issued by
        // it, and the other-name certificate names another host.
        QVERIFY(!finish(client, [&] { client.send(settings(sink, mode), *spool); }));
        const SmtpPeerCertificate c = client.untrustedCertificate();
        QVERIFY(!c.isNull());
        QCOMPARE(c.host, QStringLiteral("127.0.0.1"));
        QCOMPARE(c.port, sink.port());
        // Matches the sink's own fingerprint in the form of 32 colon-separated uppercase hex
        // pairs, the length of a SHA-256 digest.
        QCOMPARE(c.fingerprint, sink.opensslFingerprint());
        QVERIFY2(c.fingerprint.contains(QRegularExpression("^([0-9A-F]{2}:){31}[0-9A-F]{2}$")),
                 qPrintable(c.fingerprint));
        QVERIFY(c.subject.contains("CN=localhost"));
        // Nothing was pinned for this host and port, so the certificate is not reported as
        // changed.
        QVERIFY(!c.changed);
        QCOMPARE(client.lastErrorText(),
                 SmtpText::certificateUntrusted("127.0.0.1", sink.port(), c.errors));
        QTest::qWait(200); // anything the client might still send would arrive now
        // Implicit TLS fails before any command; STARTTLS fails after only EHLO and STARTTLS.
        QCOMPARE(sink.commands(), seen);
        QVERIFY(sink.messages().isEmpty());
    }

    // The certificate the user trusted is accepted by its fingerprint; another one for the
    // same host and port is refused again and said to have changed.
    void pinnedCertificate()
    {
        SmtpSink sink;
        QVERIFY2(sink.start(sinkOptions("starttls", "self-signed")),
                 qPrintable(sink.errorString()));
        SmtpServerSettings server = settings(sink, SmtpTls::Explicit);
        SmtpClient client;
        // No test authority is trusted here, so the probe fails and reports the self-signed
        // certificate's fingerprint.
        QVERIFY(!finish(client, [&] { client.probeCertificate(server); }));
        const QString fingerprint = client.untrustedCertificate().fingerprint;
        QVERIFY(!fingerprint.isEmpty());

        // Pinning that fingerprint lets the same certificate through for both probe and send.
        server.pinnedSha256 = fingerprint;
        QVERIFY(finish(client, [&] { client.probeCertificate(server); }));
        QTemporaryDir dir;
        const std::unique_ptr<MailSpool> spool = composeMail(letter(dir));
        QVERIFY2(finish(client, [&] { client.send(server, *spool); }),
                 qPrintable(client.lastErrorText()));
        QCOMPARE(sink.messages().size(), 1);
        QCOMPARE(SmtpSink::envelope(sink.messages().first()).value("mechanism").toString(),
                 "PLAIN");

        // The sink restarts on the same port with a new self-signed certificate, so the pinned
        // fingerprint no longer matches.
        const int port = sink.port();
        sink.stop();
        SmtpSink::Options again = sinkOptions("starttls", "self-signed");
        again.port = port;
        QVERIFY2(sink.start(again), qPrintable(sink.errorString()));
        QVERIFY(!finish(client, [&] { client.send(server, *spool); }));
        const SmtpPeerCertificate changed = client.untrustedCertificate();
        QVERIFY(changed.changed);
        QVERIFY(changed.fingerprint != fingerprint);
        QVERIFY(!sink.commands().contains("AUTH"));
        QVERIFY(sink.messages().isEmpty());
    }

    // SIZE: declared on MAIL FROM, and a letter above the limit is refused before any of it
    // goes up the line.
    void sizeLimit()
    {
        QTemporaryDir dir;
        const std::unique_ptr<MailSpool> spool = composeMail(letter(dir));
        // SIZE declares the spool file's size; limits 1000 bytes above and below it give one
        // accepted and one refused session.
        const qint64 size = QFileInfo(spool->path()).size();
        for (const qint64 limit : {size + 1000, size - 1000}) {
            SmtpSink sink;
            SmtpSink::Options o = sinkOptions("none");
            o.sizeLimit = limit;
            QVERIFY2(sink.start(o), qPrintable(sink.errorString()));
            SmtpClient client;
            const bool sent =
                finish(client, [&] { client.send(settings(sink, SmtpTls::None), *spool); });
            if (limit > size) {
                QVERIFY2(sent, qPrintable(client.lastErrorText()));
                QCOMPARE(SmtpSink::envelope(sink.messages().value(0)).value("mail_options"),
                         QJsonArray{QStringLiteral("SIZE=%1").arg(size)});
            } else {
                QVERIFY(!sent);
                QCOMPARE(client.lastErrorText(), SmtpText::messageTooLarge(size, limit));
                // The refusal comes before MAIL, from the limit the server advertises, and the
                // client still says QUIT.
                QTRY_COMPARE(sink.commands(), (QStringList{"EHLO", "AUTH", "QUIT"}));
                QVERIFY(sink.messages().isEmpty());
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestSmtpAiosmtpd)
#include "test_smtp_aiosmtpd.moc"
