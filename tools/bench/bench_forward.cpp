// Forwarding ten received messages with a 5 MB attachment each, in the real main window, from
// the simulator to aiosmtpd on loopback: export, composition and submission. Prints the time
// and the peak memory above what the program held before the run, beside the largest
// attachment (the aim: at most twice that).

#include "../../tests/support/ProcessMemory.h"
#include "../../tests/support/SimProcess.h"
#include "../../tests/support/SmtpSink.h"
#include "../../tests/support/TempStorage.h"
#include "../../tests/support/TestMailbox.h"
#include "app/Tfm_msglist.h"
#include "forward/ForwardRun.h"
#include "forward/sendmail.h"
#include "mailboxes/KeyMaterial.h"
#include "service/ServiceConfig.h"
#include "storage/Tf1.h"
#include "storage/fvar.h"
#include "uikit/MojDBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

// The one mailbox in the seed. Its CSR is registered with the simulator before the window starts.
const QString kAddress = QStringLiteral("AE:PL-12345-67890-ABCDE-25");
// BENCH_MESSAGES=N forwards N messages instead (to see how the peak grows with the run).
const int kMessages = qEnvironmentVariableIntValue("BENCH_MESSAGES") > 0
                          ? qEnvironmentVariableIntValue("BENCH_MESSAGES")
                          : 10;
// The generatedSize of each seeded attachment, 5 × 1024 × 1024 bytes. It is printed as 5 MB
// through >> 20, and twice it is the memory aim.
constexpr qint64 kAttachment = 5 * 1024 * 1024;

// Writes a seed with one mailbox, one INBOX folder and kMessages messages, each with one
// attachment of kAttachment bytes. Returns the file's path, or an empty string when the file
// cannot be opened or written, which main treats as a failed start.
QString writeSeed(const QString &folder)
{
    QJsonArray messages;
    // The IDs made here, MSG-B1 to MSG-BN, must match the ones main puts in the forward list,
    // built with the same pattern and range.
    for (int i = 1; i <= kMessages; ++i) {
        const QString id = QStringLiteral("MSG-B%1").arg(i);
        messages.append(
            QJsonObject{{"messageId", id},
                        {"label", "INBOX"},
                        {"subject", QStringLiteral("Pismo %1").arg(i)},
                        {"timestamp", "2025-01-02T10:00:00.000Z"},
                        {"receiptDate", "2025-01-03T10:00:00.000Z"},
                        {"from", QJsonObject{{"companyName", QString::fromUtf8("Urząd")}}},
                        {"opened", true},
                        {"textBody", QString::fromUtf8("Treść pisma.")},
                        {"attachments",
                         QJsonArray{QJsonObject{{"attachmentId", id + "-A"},
                                                {"filename", QStringLiteral("plik-%1.bin").arg(i)},
                                                {"contentType", "application/octet-stream"},
                                                {"generatedSize", kAttachment}}}}});
    }
    const QJsonObject seed{
        {"mailboxes",
         QJsonArray{QJsonObject{
             {"address", kAddress},
             {"folders",
              QJsonArray{QJsonObject{{"label", "INBOX"}, {"name", "INBOX"}, {"type", "system"}}}},
             {"messages", messages}}}}};
    const QString path = folder + QStringLiteral("/seed.json");
    QFile f(path);
    // QFile::write returns -1 on failure.
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(seed).toJson()) < 0)
        return QString();
    return path;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TempStorage storage;
    int errorBoxes = 0;
    // errorBoxes += bool adds 1 only for boxes of type mtError. Every box is answered OK, so the
    // run never halts at a dialog.
    setMojDBoxInterceptor([&](const MojDBoxCall &call, QMessageBox *) {
        std::fprintf(stderr, "box: %s\n", qPrintable(call.msg));
        errorBoxes += call.type == mtError;
        return int(mrOk);
    });

    // Declared before sim, so the seed folder is removed only after the simulator object is
    // destroyed.
    QTemporaryDir dir;
    SimProcess sim;
    SimProcess::Options options;
    options.seedFile = writeSeed(dir.path());
    // The || short-circuits, so start is called only when a seed file was written.
    if (options.seedFile.isEmpty() || !sim.start(options)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    reloadServiceHosts();
    // The SMTP sink receives the submissions on loopback. Its port goes into smtpcfg, and the
    // files it saves are summed afterwards.
    SmtpSink sink;
    if (!sink.start({})) {
        std::fprintf(stderr, "SMTP server: %s\n", qPrintable(sink.errorString()));
        return 1;
    }
    const KeyMaterial keys = generatekeys({"PL", "a", "b", "c", "", "", "*.d.pl"});
    if (!sim.registerCsr(kAddress, keys.csrPem))
        return 1;

    Tfm_msglist w;
    if (!w.FormCreate())
        return 1;
    skrzynki = {testMailbox("Biuro", kAddress, keys)};
    // The mailbox's default recipient.
    skrzynki[0].def_toemail = QStringLiteral("jan@example.pl");
    // smtpcfg points at the sink, so every forward reaches the local server whose saved messages
    // are measured after the run.
    smtpcfg.host = QStringLiteral("127.0.0.1");
    smtpcfg.port = sink.port();
    smtpcfg.from = QStringLiteral("biuro@example.pl");
    smtpcfg.subject = QStringLiteral("<temat>");
    w.resize(1200, 800);
    w.show();
    while (!w.startupFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    // One entry per seeded message, with IDs built as writeSeed made them.
    QVector<TMsgforsend> list;
    for (int i = 1; i <= kMessages; ++i)
        list.append({QStringLiteral("MSG-B%1").arg(i), 0});
    // The recipients dialog's "Wyślij", as soon as it shows.
    QTimer press;
    // The timer polls every 10 ms because the dialog appears only partway through
    // sendselectedmails. It stops before the click, so the button is pressed once.
    press.setInterval(10);
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (auto *dlg = w.findChild<Tfm_sendmail *>(); dlg && dlg->isVisible()) {
            press.stop();
            dlg->BitBtn5->click();
        }
    });
    press.start();

    // Without a reset the run still goes on, but the growth may then include a peak reached before
    // this point.
    if (!resetPeakResident())
        std::fprintf(stderr, "the peak resident size cannot be reset here\n");
    // In KB. The peak minus this value is the growth of the run.
    const qint64 before = residentBytes() / 1024;
    QElapsedTimer t;
    t.start();
    const ForwardTotals totals = w.sendselectedmails(list);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    // In KB. For example, 15360 KB prints as 15.0 MB beside the aim of 2 × 5 MB = 10 MB.
    const qint64 growthKb = peakResidentBytes() / 1024 - before;
    std::printf("resident after the run: %.1f MB\n", double(residentBytes()) / 1048576);

    // The sizes of the files the sink saved, summed and printed in whole MB through >> 20, which
    // truncates.
    qint64 delivered = 0;
    for (const QString &m : sink.messages())
        delivered += QFile(m).size();
    std::printf("forward %d messages with a %lld MB attachment each: %.0f ms (%.1f ms per "
                "message), %d sent, %lld MB delivered, %d error boxes\n",
                kMessages, static_cast<long long>(kAttachment >> 20), ms, ms / kMessages,
                totals.sent, static_cast<long long>(delivered >> 20), errorBoxes);
    std::printf("peak memory %.1f MB above the %.1f MB before (twice the largest attachment: "
                "%lld MB)\n",
                double(growthKb) / 1024, double(before) / 1024,
                static_cast<long long>(2 * kAttachment >> 20));
    // Exits with 0 only when every message was reported sent. Error boxes are printed but do not
    // fail the run.
    return totals.sent == kMessages ? 0 : 1;
}
