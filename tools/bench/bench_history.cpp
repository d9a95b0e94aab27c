// Opening the forward history of a message with 1,000 logged attempts, in a data database
// that also holds many attempts for other messages: from the call to the dialog shown with
// its grid filled and painted once. Printed beside its floor, the bare read of the history.
// The target is 100 ms at most.

#include "forward/fwd_history.h"
#include "storage/ForwardLog.h"
#include "storage/Tf1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

const QString kTarget = QStringLiteral("2026-0001-TARGET");
constexpr int kTargetRows = 1000;
constexpr int kOtherMessages = 20000;
constexpr int kRowsPerOther = 5;
constexpr int kRuns = 15;

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Notes the first paint of the history grid, then closes the dialog.
struct FirstPaint : QObject
{
    QElapsedTimer *clock = nullptr;
    double at = -1;
    int rows = 0;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (at < 0 && e->type() == QEvent::Paint) {
            auto *grid = qobject_cast<QTableWidget *>(o->parent());
            if (grid && grid->viewport() == o && dynamic_cast<Tfm_fwd_history *>(grid->window())) {
                at = ms(*clock);
                rows = grid->rowCount();
                QTimer::singleShot(0, grid->window(), &QWidget::close);
            }
        }
        return QObject::eventFilter(o, e);
    }
};

void report(const char *name, QVector<double> v)
{
    std::sort(v.begin(), v.end());
    std::printf("%-52s median %7.2f ms   worst %7.2f ms   (%d runs)\n", name, v[v.size() / 2],
                v.last(), int(v.size()));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    SqlDb db;
    db.open(dir.filePath(QStringLiteral("tarnvel.db")), QString(64, QLatin1Char('A')));
    createdatatables(db);

    // The target's attempts are spread among the others, as years of forwarding leave them.
    QElapsedTimer fill;
    fill.start();
    inTransaction(db, [&] {
        const QString from = QStringLiteral("\"Urząd Gminy Żółkiewka\" <sekretariat@zolkiewka.pl>");
        const QString to = QStringLiteral("jan.kowalski@odbiorca.pl; ewa.luczak@odbiorca.pl");
        int target = 0;
        for (int m = 0; m < kOtherMessages; ++m) {
            for (int k = 0; k < kRowsPerOther; ++k)
                insertforwardlog(db, QStringLiteral("2026-01-02 03:04:05"),
                                 QStringLiteral("2026-%1-OTHER").arg(m, 6, 10, QLatin1Char('0')),
                                 from, to,
                                 k % 2 ? QStringLiteral("ok") : QStringLiteral("Błąd: x"));
            while (target < kTargetRows &&
                   target * qint64(kOtherMessages) < qint64(m + 1) * kTargetRows) {
                insertforwardlog(db, QStringLiteral("2026-01-02 03:04:05"), kTarget, from, to,
                                 target % 10 ? QStringLiteral("ok")
                                             : QStringLiteral("Błąd: 421 4.3.2 Service busy"));
                ++target;
            }
        }
    });
    const int total = db.scalar(QStringLiteral("SELECT count(*) FROM forward_log")).toInt();
    std::printf("forward_log: %d rows, %d of them for the message shown (filled in %.0f ms)\n",
                total, kTargetRows, ms(fill));

    QVector<double> bare, shown;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        const int n = int(forwardhistory(db, kTarget).size());
        bare.append(ms(t));
        if (n != kTargetRows) {
            std::fprintf(stderr, "read %d lines, expected %d\n", n, kTargetRows);
            return 1;
        }
    }
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        FirstPaint watch;
        watch.clock = &t;
        app.installEventFilter(&watch);
        // Should the grid never paint, the run ends anyway and reports the failure.
        QTimer::singleShot(10000, [] {
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
        });
        t.start();
        showfwdhistory(nullptr, db, kTarget, QStringLiteral("Wezwanie"),
                       QStringLiteral("Sąd Rejonowy"));
        app.removeEventFilter(&watch);
        if (watch.at < 0 || watch.rows != kTargetRows) {
            std::fprintf(stderr, "the grid was not shown with %d lines\n", kTargetRows);
            return 1;
        }
        shown.append(watch.at);
    }
    report("read the history (floor)", bare);
    report("showfwdhistory: dialog shown, grid filled and painted", shown);
    std::printf("target: at most 100 ms\n");
    return 0;
}
