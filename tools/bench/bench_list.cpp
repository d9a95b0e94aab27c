// Opening large folders in the real main window against the simulator, sorting the list and
// computing its forwarded marks. Each figure is printed beside its floor, measured in the same
// run: the bare request of the same list (transfer and JSON parsing, nothing of the list).

#include "../../tests/support/SimProcess.h"
#include "../../tests/support/TempStorage.h"
#include "../../tests/support/TestMailbox.h"
#include "app/Tfm_msglist.h"
#include "browse/FolderTreeItem.h"
#include "browse/FolderTreeView.h"
#include "browse/MessageListController.h"
#include "mailboxes/KeyMaterial.h"
#include "service/ServiceConfig.h"
#include "storage/Tf1.h"
#include "storage/fvar.h"
#include "uikit/MojDBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <cstdio>

namespace {

// The simulator generates the folders LBL-B5 and LBL-B10 for this address, with 5000 and 10000
// messages.
const QString kAddress = QStringLiteral("AE:PL-12345-67890-ABCDE-25");

// Runs until the list's viewport has painted once after `since` was armed.
struct PaintWatch : QObject
{
    // Set by any paint that reaches the viewport. main creates a fresh watch for each folder, so
    // each wait starts at false.
    bool painted = false;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(o, e);
    }
};

// Milliseconds since t started, read from its nanosecond count.
double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TempStorage storage;
    setMojDBoxInterceptor([](const MojDBoxCall &call, QMessageBox *) {
        std::fprintf(stderr, "box: %s\n", qPrintable(call.msg));
        return int(mrOk);
    });

    // A page size of 20000 is above the larger folder's 10000 messages, so each folder arrives in
    // one answer.
    SimProcess sim;
    // One page for the whole folder: the figure is the list's, not the paging's.
    if (!sim.start({}, {"--page-size", "20000", "--max-page-size", "20000", "--generate",
                        kAddress + "/LBL-B5=5000", "--generate", kAddress + "/LBL-B10=10000"})) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    reloadServiceHosts();
    const KeyMaterial keys = generatekeys({"PL", "a", "b", "c", "", "", "*.d.pl"});
    if (!sim.registerCsr(kAddress, keys.csrPem))
        return 1;
    skrzynki = {testMailbox("Biuro", kAddress, keys)};

    Tfm_msglist w;
    if (!w.FormCreate())
        return 1;
    skrzynki = {testMailbox("Biuro", kAddress, keys)};
    w.resize(1200, 800);
    w.show();
    while (!w.startupFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    // Folder nodes are searched only among the children of the first top-level item, the single
    // mailbox.
    QTreeWidgetItem *top = w.TreeView1->topLevelItem(0);
    // LBL-B5 is opened first, then LBL-B10. After the loop the grid holds LBL-B10, which the sorts
    // and sgtotmpdb use.
    for (const char *label : {"LBL-B5", "LBL-B10"}) {
        const TNodeData *folder = nullptr;
        for (int i = 0; top && i < top->childCount(); ++i)
            if (const TNodeData *d = nodedata(top->child(i)); d && d->labeln == label)
                folder = d;
        if (!folder) {
            std::fprintf(stderr, "folder %s not in the tree\n", label);
            return 1;
        }
        QElapsedTimer t;
        // Floor: the same request and its parsing, nothing else.
        t.start();
        // transfer is read before readMessageList and floor after it, so floor minus transfer is
        // the reading alone.
        const QJsonValue bare =
            w.getrequest(resourceMessages(kAddress), 0, paramsMessages(folder->labeln), "get", {});
        const double transfer = ms(t);
        // The message count printed with the open figure.
        const int n = int(readMessageList(bare).size());
        const double floor = ms(t);
        std::printf("  (bare request %.1f ms, reading the messages %.1f ms)\n", transfer,
                    floor - transfer);

        PaintWatch paint;
        // The filter sits on the grid's viewport only, so paints of other widgets do not end the
        // wait.
        w.sg1->viewport()->installEventFilter(&paint);
        t.restart();
        w.openfolder(*folder, 0);
        // Queues a paint even if openfolder scheduled none, so the loop below has a paint to wait
        // for.
        w.sg1->viewport()->update();
        // There is no time limit: if the viewport never paints, the run waits.
        while (!paint.painted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const double open = ms(t);
        w.sg1->viewport()->removeEventFilter(&paint);
        std::printf("open folder of %d messages, answer parsed, rows filled, first paint: "
                    "%.1f ms (floor: bare request and parse %.1f ms, list's own share %.1f ms)\n",
                    n, open, floor, open - floor);
    }

    // The count printed is one less than the grid's row count.
    const int rows = w.sg1model->grid().rowCount() - 1;
    for (const auto &[col, name] :
         {std::pair{int(colSubject), "subject"}, std::pair{int(colArrival), "arrival date"},
          std::pair{int(colReceipt), "receipt date"}}) {
        QElapsedTimer t;
        t.start();
        // Each window sort is timed with whatever the window does beyond reordering. The copy
        // below isolates the reordering.
        w.sortgrid(col, true);
        const double asc = ms(t);
        t.restart();
        w.sortgrid(col, false);
        const double desc = ms(t);
        // Copied outside the timed span. The copy is already in descending order from the window,
        // so the ascending sort reverses it.
        MessageGrid copy = w.sg1model->grid();
        t.restart();
        copy.sort(col, true);
        std::printf("sort %d rows by %s: %.1f ms ascending, %.1f ms descending in the window; "
                    "the rows alone %.1f ms\n",
                    rows, name, asc, desc, ms(t));
    }

    QElapsedTimer t;
    t.start();
    // Runs on the grid as the last window sort left it: receipt date, descending.
    w.sgtotmpdb();
    std::printf("sgtotmpdb for %d rows: %.1f ms\n", rows, ms(t));
    return 0;
}
