// The forwarding run on its own, against aiosmtpd and a scripted server that stops answering
// on 127.0.0.1: however it ends (done, refused by the server, cancelled before it starts,
// during a submission or during an export, an export or a log row that raises), finished()
// comes exactly once, every log row comes before it, no message is started after the end,
// and no attachment folder stays behind.

#include "browse/PrivateFiles.h"
#include "forward/ForwardRun.h"
#include "forward/SmtpClient.h"
#include "forward/SmtpTexts.h"
#include "storage/TarnvelError.h"
#include "storage/fvar.h"
#include "tests/fakes/ScriptedSmtpServer.h"
#include "tests/support/SmtpSink.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

enum class Ending {
    Done,            // three messages, the second refused by the server
    CancelBeforeRun, // the recipients were never given
    CancelWhileSending,
    CancelInExport, // the window closed while a message was being fetched
    ExportRaises,   // an attachment could not be written
    LogRaises,      // the log row could not be stored
};

} // namespace

Q_DECLARE_METATYPE(Ending)

class TestForwardRun : public QObject
{
    Q_OBJECT

    QTemporaryDir m_exports;
    int m_exportCount = 0;

    // One exported message: a folder of its own with one attachment in it.
    TMsgemail exported(const TMsgforsend &msg)
    {
        ++m_exportCount;
        TMsgemail mail;
        mail.from = QStringLiteral("Biuro Urzędu <biuro@urzad.example.pl>");
        mail.subject = QStringLiteral("Przekazanie ") + msg.messageid;
        mail.msgbody = QStringLiteral("Treść.");
        mail.tmpdir = m_exports.filePath(msg.messageid);
        QDir().mkpath(mail.tmpdir);
        QFile file(QDir(mail.tmpdir).filePath(QStringLiteral("pismo.txt")));
        if (file.open(QIODevice::WriteOnly))
            file.write("zażółć");
        mail.files = {QStringLiteral("pismo.txt")};
        return mail;
    }
    QStringList leftovers() const
    {
        return QDir(m_exports.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

private Q_SLOTS:
    void init()
    {
        m_exportCount = 0;
        QVERIFY(m_exports.isValid());
    }

    void finishedComesOnce_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<QStringList>("results"); // the log rows' results, in order
        QTest::addColumn<int>("exports");
        QTest::addColumn<int>("failureBoxes");
        QTest::addColumn<bool>("raised");
        const QString aborted = QStringLiteral("Błąd: ") + SmtpText::aborted();
        QTest::newRow("done") << Ending::Done << QStringList{"ok", "554", "ok"} << 3 << 1 << false;
        QTest::newRow("cancelled before the run")
            << Ending::CancelBeforeRun << QStringList{} << 0 << 0 << false;
        QTest::newRow("cancelled while sending")
            << Ending::CancelWhileSending << QStringList{aborted} << 1 << 0 << false;
        QTest::newRow("cancelled during an export")
            << Ending::CancelInExport << QStringList{aborted} << 1 << 0 << false;
        QTest::newRow("an export raises")
            << Ending::ExportRaises << QStringList{"Błąd: Dysk pełny"} << 1 << 0 << true;
        QTest::newRow("a log row raises")
            << Ending::LogRaises << QStringList{"ok"} << 1 << 0 << true;
    }
    void finishedComesOnce()
    {
        QFETCH(Ending, ending);
        QFETCH(QStringList, results);
        QFETCH(int, exports);
        QFETCH(int, failureBoxes);
        QFETCH(bool, raised);

        SmtpSink sink;
        SmtpSink::Options options;
        options.refuseData = {2};
        options.lifetimeSeconds = 60;
        QVERIFY2(sink.start(options), qPrintable(sink.errorString()));
        ScriptedSmtpServer stalled({"S: 220 stalled.test\r\n", "STALL"});
        Tsmtpcfg settings;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = ending == Ending::CancelWhileSending ? stalled.port() : sink.port();
        settings.from = QStringLiteral("biuro@urzad.example.pl");
        settings.subject = QStringLiteral("<temat>");

        const QVector<TMsgforsend> messages = {{"MSG-1", 0}, {"MSG-2", 0}, {"MSG-3", 0}};
        ForwardRun *runPtr = nullptr;
        ForwardRun::Hooks hooks;
        hooks.exportMessage = [&](const TMsgforsend &msg) {
            if (ending == Ending::ExportRaises) {
                ++m_exportCount;
                throw TarnvelError(QStringLiteral("Dysk pełny"));
            }
            if (ending == Ending::CancelInExport)
                runPtr->cancel();
            return exported(msg);
        };
        hooks.recipients = [] { return ForwardRecipients{QStringLiteral("jan@example.pl"), {}}; };
        hooks.trustCertificate = [](const SmtpPeerCertificate &) { return false; };
        hooks.settings = [&settings] { return settings; };
        ForwardRun run(messages, hooks);
        runPtr = &run;

        QSignalSpy finished(&run, &ForwardRun::finished);
        QSignalSpy failures(&run, &ForwardRun::sendFailed);
        QSignalSpy progress(&run, &ForwardRun::progress);
        QStringList rows;
        int rowsAtFinish = -1;
        connect(&run, &ForwardRun::messageDone, this, [&](const ForwardLogRow &row) {
            QCOMPARE(row.from, QStringLiteral(" <biuro@urzad.example.pl>"));
            QCOMPARE(row.to, QStringLiteral("jan@example.pl"));
            rows << row.result;
            if (ending == Ending::LogRaises)
                throw TarnvelError(QStringLiteral("Baza danych zajęta"));
        });
        connect(&run, &ForwardRun::finished, this, [&] { rowsAtFinish = int(rows.size()); });

        if (ending == Ending::CancelBeforeRun)
            run.cancel();
        else
            run.run();
        if (ending == Ending::CancelWhileSending) {
            QTRY_VERIFY(stalled.hasClient() && run.sendstarted());
            run.cancel();
            QCOMPARE(finished.size(), 1); // at once: nothing is left to wait for
        }
        QVERIFY(finished.size() == 1 || finished.wait(20000));
        // The aborted session's own end, still queued, must not move a finished run on.
        QTest::qWait(200);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(run.state(), ForwardRun::State::Finished);
        QCOMPARE(rowsAtFinish, int(rows.size()));

        QCOMPARE(rows.size(), results.size());
        for (int i = 0; i < rows.size(); ++i)
            QVERIFY2(rows.at(i) == results.at(i) ||
                         (results.at(i) == "554" && rows.at(i).startsWith("Błąd: ") &&
                          rows.at(i).contains("554")),
                     qPrintable(rows.at(i)));
        QCOMPARE(m_exportCount, exports);
        QCOMPARE(failures.size(), failureBoxes);
        QCOMPARE(bool(run.error()), raised);
        // A letter whose row could not be stored is not counted: the run ends without its sum.
        QCOMPARE(run.bulksent_count(), ending == Ending::Done ? 2 : 0);
        QCOMPARE(run.cancelled(), ending == Ending::CancelBeforeRun ||
                                      ending == Ending::CancelWhileSending ||
                                      ending == Ending::CancelInExport);
        // A run that started says so, and clears the status line at its end.
        QCOMPARE(progress.isEmpty(), ending == Ending::CancelBeforeRun);
        if (!progress.isEmpty())
            QCOMPARE(progress.last().at(0).toString(), QString());
        QCOMPARE(leftovers(), QStringList());
        QCOMPARE(int(sink.messages().size()),
                 ending == Ending::Done ? 2 : int(ending == Ending::LogRaises));
        QVERIFY(!run.SslSmtpClient()->isRunning());
    }
};

QTEST_MAIN(TestForwardRun)
#include "test_forward_run.moc"
