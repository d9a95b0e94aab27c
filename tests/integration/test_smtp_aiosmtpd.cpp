// Real submissions to a real SMTP server (aiosmtpd on 127.0.0.1): plain, STARTTLS and
// implicit TLS with a self-signed certificate, each authentication the server offers, and
// the stored message read back with Python's e-mail parser.

#include "forward/MimeComposer.h"
#include "forward/SmtpClient.h"
#include "forward/SmtpTexts.h"
#include "tests/support/SmtpSink.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString User = QStringLiteral("urzad@gmina.pl");
const QString Password = QStringLiteral("Tajne hasło 1");

struct Attachment
{
    QString name;
    QByteArray data;
};

QList<Attachment> attachments()
{
    QByteArray binary;
    for (int i = 0; i < 70000; ++i)
        binary.append(char((i * 131) ^ (i >> 8)));
    return {{QStringLiteral("Wezwanie – termin złożenia wyjaśnień.pdf"), binary},
            {QStringLiteral("załącznik nr 2.txt"), QByteArray(".kropka\r\n.\r\nkoniec")}};
}

OutgoingMail letter(const QTemporaryDir &dir)
{
    OutgoingMail m;
    m.fromName = QStringLiteral("Urząd Gminy Żółkiewka");
    m.fromAddress = QStringLiteral("sekretariat@zolkiewka.pl");
    m.to = QStringLiteral("\"Kowalski, Jan\" <jan@odbiorca.pl>, Ewa Łuczak <ewa@odbiorca.pl>");
    m.cc = QStringLiteral("kancelaria@zolkiewka.pl");
    m.subject = QStringLiteral("Tarnvel - Zawiadomienie o wszczęciu postępowania");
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

QJsonArray pair(const QString &name, const QString &address)
{
    return QJsonArray{name, address};
}

} // namespace

class TestSmtpAiosmtpd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void submission_data()
    {
        QTest::addColumn<QString>("tls");
        QTest::addColumn<int>("tlsType");
        QTest::addColumn<int>("authType");
        QTest::addColumn<QString>("mechanism"); // what the server saw; empty: no AUTH
        QTest::newRow("plain, no authentication") << "none" << 0 << 0 << "";
        QTest::newRow("plain, PLAIN") << "none" << 0 << 1 << "PLAIN";
        QTest::newRow("plain, LOGIN") << "none" << 0 << 2 << "LOGIN";
        QTest::newRow("plain, CRAM-MD5") << "none" << 0 << 3 << "CRAM-MD5";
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
        QSignalSpy finished(&client, &SmtpClient::finished);
        client.send(server, *spool);
        QVERIFY(finished.wait(30000));
        QVERIFY2(finished.at(0).at(0).toBool(), qPrintable(client.lastErrorText()));
        QVERIFY(client.outcome().quitError.isEmpty());

        const QStringList stored = sink.messages();
        QCOMPARE(stored.size(), 1);
        const QJsonObject envelope = SmtpSink::envelope(stored.first());
        QCOMPARE(envelope.value("mail_from").toString(), "sekretariat@zolkiewka.pl");
        QCOMPARE(envelope.value("rcpt_tos").toArray(),
                 (QJsonArray{"jan@odbiorca.pl", "ewa@odbiorca.pl", "kancelaria@zolkiewka.pl"}));
        QCOMPARE(envelope.value("mechanism").toString(), mechanism);
        QCOMPARE(envelope.value("tls").toBool(), tls == "starttls");

        QString error;
        const QJsonObject mail = readMail(stored.first(), &error);
        QVERIFY2(!mail.isEmpty(), qPrintable(error));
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
        QVERIFY2(sink.start({QStringLiteral("starttls"), User, Password, 300, {}, {}}),
                 qPrintable(sink.errorString()));
        SmtpServerSettings server{QStringLiteral("127.0.0.1"),
                                  sink.port(),
                                  int(SmtpAuth::Plain),
                                  int(SmtpTls::Explicit),
                                  User,
                                  QStringLiteral("złe"),
                                  {}};
        SmtpClient client;
        QStringList done;
        connect(&client, &SmtpClient::requestDone, this, [&](SmtpRequest r, int e) {
            done.append(smtpRequestName(r) + ':' + QString::number(e));
        });
        QSignalSpy finished(&client, &SmtpClient::finished);
        client.testConnection(server);
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QCOMPARE(client.lastErrorText(),
                 SmtpText::authRefused("PLAIN", "535 5.7.8 Authentication credentials invalid"));
        QCOMPARE(done, (QStringList{"CONNECT:0", "EHLO:0", "STARTTLS:0", "EHLO:0", "AUTH:535"}));
        QVERIFY(sink.messages().isEmpty());
    }

    void connectionTestOverStartTls()
    {
        SmtpSink sink;
        QVERIFY2(sink.start({QStringLiteral("starttls"), User, Password, 300, {}, {}}),
                 qPrintable(sink.errorString()));
        SmtpServerSettings server{QStringLiteral("127.0.0.1"),
                                  sink.port(),
                                  int(SmtpAuth::Login),
                                  int(SmtpTls::Explicit),
                                  User,
                                  Password,
                                  {}};
        SmtpClient client;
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
};

QTEST_GUILESS_MAIN(TestSmtpAiosmtpd)
#include "test_smtp_aiosmtpd.moc"
