// The forward history dialog on a real data database: what it shows, its column widths and
// resizing, the keyboard and assistive technology, and no dialog for a message never
// forwarded.

#include "forward/fwd_history.h"
#include "storage/ForwardLog.h"
#include "storage/Tf1.h"
#include "tests/support/ModalWait.h"
#include "tests/support/TempStorage.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

const QString Subject = QStringLiteral("Wezwanie do uzupełnienia braków formalnych");
const QString Sender = QStringLiteral("Sąd Rejonowy w Żółkiewce");
const QString From = QStringLiteral("\"Urząd Gminy\" <sekretariat@zolkiewka.pl>");
const QString LongTo =
    QStringLiteral("jan.kowalski@odbiorca.pl; ewa.luczak@odbiorca.pl; kancelaria@odbiorca.pl");

QStringList rows(const QTableWidget *g)
{
    QStringList out;
    for (int r = 0; r < g->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < g->columnCount(); ++c)
            cells << (g->item(r, c) ? g->item(r, c)->text() : QString());
        out << cells.join('|');
    }
    return out;
}

QStringList titles(const QTableWidget *g)
{
    QStringList out;
    for (int c = 0; c < g->columnCount(); ++c)
        out << (g->horizontalHeaderItem(c) ? g->horizontalHeaderItem(c)->text() : QString());
    return out;
}

// The widest text of each column, title included, plus 8 pixels.
QList<int> expectedWidths(const QTableWidget *g)
{
    QList<int> out;
    for (int c = 0; c < g->columnCount(); ++c) {
        int widest = g->horizontalHeader()->fontMetrics().horizontalAdvance(
            g->horizontalHeaderItem(c)->text());
        for (int r = 0; r < g->rowCount(); ++r)
            widest = qMax(widest, g->fontMetrics().horizontalAdvance(g->item(r, c)->text()));
        out << qMax(10, widest + 8);
    }
    return out;
}

QList<int> widths(const QTableWidget *g)
{
    QList<int> out;
    for (int c = 0; c < g->columnCount(); ++c)
        out << g->columnWidth(c);
    return out;
}

QString accessible(QObject *o, QAccessible::Text t)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(o);
    return a ? a->text(t) : QString();
}

bool inAccessibleTree(QAccessibleInterface *node, QObject *target, int depth = 0)
{
    if (!node || depth > 16)
        return false;
    if (node->object() == target)
        return true;
    for (int i = 0; i < node->childCount(); ++i)
        if (inAccessibleTree(node->child(i), target, depth + 1))
            return true;
    return false;
}

// What the dialog showed while it was open modally.
struct Seen
{
    bool shown = false;
    bool modal = false;
    QWidget *parent = nullptr;
    QString caption, subject, sender;
    QStringList titles, rows;
    QList<int> widths, expectedWidths;
    bool numberSelectable = true;
};

// Looks at the history dialog once exec() has shown it, then closes it; a dialog that does not
// open in time, or another modal window, fails the test instead of hanging it.
ModalWatch onModalHistory(Seen *seen)
{
    return onModal<Tfm_fwd_history>(
        QStringLiteral("the forward history"), [seen](Tfm_fwd_history *d) {
            seen->shown = d->isVisible();
            seen->modal = d->isModal();
            seen->parent = d->parentWidget();
            seen->caption = d->windowTitle();
            seen->subject = d->ed_subj->text();
            seen->sender = d->ed_from->text();
            seen->titles = titles(d->sg1);
            seen->rows = rows(d->sg1);
            seen->widths = widths(d->sg1);
            seen->expectedWidths = expectedWidths(d->sg1);
            seen->numberSelectable = d->sg1->item(0, 0)->flags() & Qt::ItemIsSelectable;
        });
}

} // namespace

class TestFwdHistory : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempStorage> m_dir;
    SqlDb m_db;

    void log(const QString &when, const QString &msgId, const QString &to, const QString &result)
    {
        insertforwardlog(m_db, when, msgId, From, to, result);
    }

    // A dialog filled as the opening fills it, shown without a modal loop.
    void fill(Tfm_fwd_history &d)
    {
        d.fwd_rec = forwardhistory(m_db, QStringLiteral("M-1"));
        d.fwd_temat = Subject;
        d.fwd_from = Sender;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<TempStorage>();
        m_db.open(m_dir->root() + QStringLiteral("/d.db"), QString(64, QLatin1Char('D')));
        createdatatables(m_db);
        log(QStringLiteral("2026-02-03 10:00:01"), QStringLiteral("M-1"), LongTo,
            QStringLiteral("Błąd: 554 5.6.0 Refused by the test"));
        log(QStringLiteral("2026-02-03 10:00:02"), QStringLiteral("M-2"), QStringLiteral("x@y.pl"),
            QStringLiteral("ok"));
        log(QStringLiteral("2026-02-03 10:05:00"), QStringLiteral("M-1"), QStringLiteral("a@b.pl"),
            QStringLiteral("ok"));
    }
    void cleanup()
    {
        m_db.close();
        m_dir.reset();
    }

    // The failure first, then the success, numbered from 1, with the message's subject and
    // sender above, every column as wide as its widest text.
    void showsTheHistoryModally()
    {
        QWidget owner;
        owner.show();
        Seen seen;
        onModalHistory(&seen);
        QVERIFY(showfwdhistory(&owner, m_db, QStringLiteral("M-1"), Subject, Sender));
        QVERIFY(seen.shown);
        QVERIFY(seen.modal);
        QCOMPARE(seen.parent, &owner);
        QCOMPARE(seen.caption, QStringLiteral("Historia przekierowań"));
        QCOMPARE(seen.titles, QStringList({"Nr", "Czas przekierowania", "Nadawca emaila",
                                           "Odbiorca emaila", "Status"}));
        QCOMPARE(seen.subject, Subject);
        QCOMPARE(seen.sender, Sender);
        QCOMPARE(seen.rows, QStringList({"1|2026-02-03 10:00:01|" + From + '|' + LongTo +
                                             "|Błąd: 554 5.6.0 Refused by the test",
                                         "2|2026-02-03 10:05:00|" + From + "|a@b.pl|ok"}));
        QCOMPARE(seen.widths, seen.expectedWidths);
        QVERIFY(!seen.numberSelectable);
    }

    // Where a title is wider than every cell ("Nr", "Status") it sets the width.
    void titlesCountInTheWidths()
    {
        Tfm_fwd_history d;
        fill(d);
        d.show();
        QCOMPARE(widths(d.sg1), expectedWidths(d.sg1));
        const QFontMetrics titleMetrics = d.sg1->horizontalHeader()->fontMetrics();
        QCOMPARE(d.sg1->columnWidth(0), titleMetrics.horizontalAdvance("Nr") + 8);
        QVERIFY(d.sg1->columnWidth(3) > titleMetrics.horizontalAdvance("Odbiorca emaila") + 8);
    }

    void editsFollowTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 420;
        QTest::newRow("wide") << 1100;
    }
    void editsFollowTheWidth()
    {
        QFETCH(int, width);
        Tfm_fwd_history d;
        fill(d);
        d.show();
        d.resize(width, 300);
        QCOMPARE(d.width(), width);
        QCOMPARE(d.ed_subj->width(), width - 186);
        QCOMPARE(d.ed_from->width(), width - 186);
        // Beside the labels, not over them.
        QVERIFY(d.ed_subj->x() >= d.Label1->geometry().right());
        QVERIFY(d.ed_from->x() >= d.Label2->geometry().right());
    }

    // Tab skips the read-only fields and stays in the dialog; the arrows move in the grid;
    // a screen reader finds both fields by name, with their texts, and the grid.
    void keyboardAndScreenReader()
    {
        Tfm_fwd_history d;
        fill(d);
        d.show();
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QCOMPARE(QApplication::focusWidget(), d.sg1);
        QVERIFY(!d.sg1->tabKeyNavigation());
        for (Qt::KeyboardModifiers m : {Qt::NoModifier, Qt::ShiftModifier}) {
            QTest::keyClick(d.sg1, Qt::Key_Tab, m);
            QCOMPARE(QApplication::focusWidget(), d.sg1);
        }
        for (QLineEdit *e : {d.ed_subj, d.ed_from}) {
            QVERIFY(e->isReadOnly());
            QVERIFY(!(e->focusPolicy() & Qt::TabFocus));
        }
        QCOMPARE(d.sg1->currentRow(), 0);
        QTest::keyClick(d.sg1, Qt::Key_Down);
        QCOMPARE(d.sg1->currentRow(), 1);
        QTest::keyClick(d.sg1, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(d.sg1->selectedItems().size(), 2); // a range, not one cell

        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&d);
        QCOMPARE(accessible(d.ed_subj, QAccessible::Name), QStringLiteral("Temat wiadomości"));
        QCOMPARE(accessible(d.ed_subj, QAccessible::Value), Subject);
        QCOMPARE(accessible(d.ed_from, QAccessible::Name), QStringLiteral("Nadawca wiadomości"));
        QCOMPARE(accessible(d.ed_from, QAccessible::Value), Sender);
        QVERIFY(!accessible(d.sg1, QAccessible::Name).isEmpty());
        for (QWidget *w : {static_cast<QWidget *>(d.ed_subj), static_cast<QWidget *>(d.ed_from),
                           static_cast<QWidget *>(d.sg1)})
            QVERIFY2(inAccessibleTree(root, w), w->metaObject()->className());
    }

    void closingClearsTheFields()
    {
        Tfm_fwd_history d;
        fill(d);
        d.show();
        d.close();
        QVERIFY(d.fwd_rec.isEmpty());
        QVERIFY(d.fwd_temat.isEmpty());
        QVERIFY(d.fwd_from.isEmpty());
    }

    // Only other messages were forwarded ("M_1" would match them as a pattern): no window.
    void nothingForAMessageNeverForwarded()
    {
        QWidget owner;
        owner.show();
        Seen seen;
        ModalWatch watch = onModalHistory(&seen);
        QVERIFY(!showfwdhistory(&owner, m_db, QStringLiteral("M_1"), Subject, Sender));
        watch.cancel(); // no window was to open: nothing to wait for
        QVERIFY(!seen.shown);
        QVERIFY(owner.findChildren<Tfm_fwd_history *>().isEmpty());
    }

    void databaseErrorOpensNothing()
    {
        QWidget owner;
        m_db.exec(QStringLiteral("DROP TABLE forward_log"));
        Seen seen;
        ModalWatch watch = onModalHistory(&seen);
        QVERIFY_THROWS_EXCEPTION(
            StorageError, showfwdhistory(&owner, m_db, QStringLiteral("M-1"), Subject, Sender));
        watch.cancel();
        QVERIFY(!seen.shown);
    }
};

QTEST_MAIN(TestFwdHistory)
#include "test_fwd_history.moc"
