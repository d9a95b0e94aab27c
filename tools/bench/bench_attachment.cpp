// Opening a 50 MB attachment in the real main window against the simulator: downloading,
// decoding and writing it into the private folder. Prints the time and the peak memory above
// what the program held before, beside the floor of the same run: the bare request of the
// attachment's answer (transfer only, nothing decoded or written).

#include "../../tests/support/ProcessMemory.h"
#include "../../tests/support/SimProcess.h"
#include "../../tests/support/TempStorage.h"
#include "../../tests/support/TestMailbox.h"
#include "app/Tfm_msglist.h"
#include "browse/AttachmentListView.h"
#include "mailboxes/KeyMaterial.h"
#include "service/HttpExecutor.h"
#include "service/ServiceConfig.h"
#include "storage/Tf1.h"
#include "storage/fvar.h"
#include "uikit/MojDBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <cstdio>

namespace {

// The mailbox the run works on: its CSR is registered with the simulator under this address, and
// the token of the same mailbox later authorises the bare request.
const QString kAddress = QStringLiteral("AE:PL-11111-22222-GHIJK-28");
// The message opened through getmessage. Its attachment ATT-2001-1 is the one fetched bare. If
// either is missing, the run exits with 1 before anything is timed.
const QString kMessage = QStringLiteral("MSG-2001");

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TempStorage storage;
    // Every message box is echoed to stderr and answered OK, so no dialog blocks the offscreen
    // run.
    setMojDBoxInterceptor([](const MojDBoxCall &call, QMessageBox *) {
        std::fprintf(stderr, "box: %s\n", qPrintable(call.msg));
        return int(mrOk);
    });
    QString openedFile;
    // Instead of launching a viewer, the opener records the local path of the written file, which
    // is printed at the end with its size. Returning true reports the open as done.
    setFileOpener([&](const QUrl &url) {
        openedFile = url.toLocalFile();
        return true;
    });

    SimProcess sim;
    if (!sim.start()) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    reloadServiceHosts();
    const KeyMaterial keys = generatekeys({"PL", "a", "b", "c", "", "", "*.d.pl"});
    if (!sim.registerCsr(kAddress, keys.csrPem))
        return 1;

    Tfm_msglist w;
    if (!w.FormCreate())
        return 1;
    // The mailbox list is set after FormCreate and before show, so the start-up waited for below
    // works with this one mailbox.
    skrzynki = {testMailbox("Duże", kAddress, keys)};
    w.resize(1200, 800);
    w.show();
    // Events are pumped in 50 ms slices until start-up is done, so no start-up work falls inside
    // the timings.
    while (!w.startupFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Row 0 of ListView1 is selected and double-clicked below, so at least one row must be there.
    if (!w.getmessage(kMessage, 0, false) || w.ListView1->count() < 1) {
        std::fprintf(stderr, "the message or its attachment did not arrive\n");
        return 1;
    }

    // Floor: the attachment's answer fetched and dropped.
    HttpRequest bare;
    bare.url = QUrl(resourceAttachment(kAddress, kMessage, QStringLiteral("ATT-2001-1")));
    // Reuses the token held by the mailbox, so the bare request is authorised like the window's
    // own.
    bare.headers.append({"Authorization", "Bearer " + skrzynki[0].token.toUtf8()});
    // 52428800 bytes is 50 × 1024 × 1024.
    bare.limits = attachmentLimits(52428800);
    QElapsedTimer t;
    t.start();
    const HttpResponse r = httpExecute(bare);
    const double floor = double(t.nsecsElapsed()) / 1e6;
    const qint64 answerBytes = r.body.size();

    // r still holds the whole answer body here, so it counts toward before, not toward the growth.
    if (!resetPeakResident())
        std::fprintf(stderr, "the peak resident size cannot be reset here\n");
    // In KB. The growth is divided by 1024 again when printed, to give MB.
    const qint64 before = residentBytes() / 1024;
    w.ListView1->setCurrentRow(0);
    t.restart();
    // Timed as a single call: the figure covers only the work done before ListView1DblClick
    // returns.
    w.ListView1DblClick();
    const double open = double(t.nsecsElapsed()) / 1e6;
    // For example, a peak of 300000 KB over 200000 KB before gives 100000 KB, printed as 97 MB by
    // integer division.
    const qint64 growth = peakResidentBytes() / 1024 - before;
    std::printf("open a 50 MB attachment (download, decode, write): %.1f ms, peak memory %lld MB "
                "above the %lld MB before; floor: the bare answer (%lld bytes) %.1f ms\n",
                open, growth / 1024, before / 1024, static_cast<long long>(answerBytes), floor);
    // If the opener was never called, openedFile is empty and the size printed is 0.
    std::printf("written: %s (%lld bytes)\n", qPrintable(openedFile),
                static_cast<long long>(QFile(openedFile).size()));
    return 0;
}
