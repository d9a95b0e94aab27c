// A 50 MB attachment goes out whole and byte for byte, and the process never holds it: the
// file is streamed into the spool and from the spool into the socket in chunks. Its own
// executable, so that nothing else has raised the process's peak memory before.

#include "forward/MimeComposer.h"
#include "forward/SmtpClient.h"
#include "tests/support/ProcessMemory.h"
#include "tests/support/SmtpSink.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// 50 MiB, that is 52,428,800 bytes: the loop below writes exactly 50 chunks of 1 MiB, and the sink
// must report this same size.
constexpr qint64 AttachmentBytes = 50ll * 1024 * 1024;
// 30 MiB expressed in KiB (30,720), the unit used for the growth measured below; this is well
// under the 51,200 KiB the attachment takes, so holding the whole file in memory fails the test.
constexpr qint64 AllowedGrowthKiB = 30 * 1024;

} // namespace

class TestSmtpLarge : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fiftyMegabytes()
    {
        QTemporaryDir dir;
        const QString name = QStringLiteral("Akta sprawy – skan całości.pdf");
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // A fixed seed gives the same file on every run. The hash is taken over each chunk as it
        // is written, so the file is never read back in full.
        QRandomGenerator random(20240601);
        QByteArray chunk(1024 * 1024, '\0');
        for (qint64 written = 0; written < AttachmentBytes; written += chunk.size()) {
            // The 1 MiB buffer divides by 4: 262,144 quint32 words cover every byte of it.
            random.fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
            hash.addData(chunk);
            QCOMPARE(file.write(chunk), chunk.size());
        }
        file.close();
        chunk = QByteArray();

        SmtpSink sink;
        QVERIFY2(sink.start({}), qPrintable(sink.errorString()));
        // This is the baseline after the file exists and the sink runs, so growth counts only
        // composing and sending. It is in KiB, like the limit.
        const qint64 before = peakResidentBytes() / 1024;
        QVERIFY(before > 0);

        OutgoingMail m;
        m.fromName = QStringLiteral("Urząd");
        m.fromAddress = QStringLiteral("urzad@gmina.pl");
        m.to = QStringLiteral("jan@odbiorca.pl");
        m.subject = QStringLiteral("Duży załącznik");
        m.body = QStringLiteral("W załączniku akta.");
        m.attachments = {file.fileName()};
        QElapsedTimer clock;
        clock.start();
        const std::unique_ptr<MailSpool> spool = composeMail(m, dir.path());
        // restart() returns the compose time and starts timing the send, which elapsed() reports
        // below.
        const qint64 composeMs = clock.restart();
        SmtpClient client;
        // The spy is attached before send(). The first argument of finished is the success flag
        // that is checked below.
        QSignalSpy finished(&client, &SmtpClient::finished);
        SmtpServerSettings server;
        server.host = QStringLiteral("127.0.0.1");
        server.port = sink.port();
        server.authType = int(SmtpAuth::None);
        client.send(server, *spool);
        QVERIFY(finished.wait(240000));
        QVERIFY2(finished.at(0).at(0).toBool(), qPrintable(client.lastErrorText()));
        const qint64 growth = peakResidentBytes() / 1024 - before;
        qInfo("composed in %lld ms, sent in %lld ms, peak memory grew by %lld KiB", composeMs,
              clock.elapsed(), growth);
        QVERIFY2(growth < AllowedGrowthKiB,
                 qPrintable(QStringLiteral("peak memory grew by %1 KiB").arg(growth)));

        QCOMPARE(sink.messages().size(), 1);
        QString error;
        // readMail parses the message the sink stored. An empty object means it failed, and the
        // error says why.
        const QJsonObject mail = readMail(sink.messages().first(), &error);
        QVERIFY2(!mail.isEmpty(), qPrintable(error));
        const QJsonArray attachments = mail.value("attachments").toArray();
        QCOMPARE(attachments.size(), 1);
        const QJsonObject got = attachments.first().toObject();
        // The name has an en dash and Polish letters, so this checks that they survive the MIME
        // header encoding.
        QCOMPARE(got.value("filename").toString(), name);
        QCOMPARE(got.value("size").toInteger(), AttachmentBytes);
        // The digest computed at write time, as hex, against the one the sink computed from the
        // received attachment.
        QCOMPARE(got.value("sha256").toString().toLatin1(), hash.result().toHex());
    }
};

QTEST_GUILESS_MAIN(TestSmtpLarge)
#include "test_smtp_large.moc"
