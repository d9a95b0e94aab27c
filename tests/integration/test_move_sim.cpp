// Moving and trashing messages in the real main window against the simulator over HTTPS: the
// requests sent (method, path, exact body) in their order, the reloads after them, the
// questions, the folder chooser, and what the service then holds.

#include "../support/ModalWait.h"
#include "../support/SimProcess.h"
#include "../support/TempStorage.h"
#include "../support/TestMailbox.h"
#include "app/Tfm_msglist.h"
#include "browse/FolderTreeView.h"
#include "browse/MessageListController.h"
#include "folders/MoveRules.h"
#include "folders/Tfm_folders_lst.h"
#include "mailboxes/KeyMaterial.h"
#include "service/ServiceConfig.h"
#include "storage/Tf1.h"
#include "storage/fvar.h"
#include "uikit/MojDBox.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

const QString kOther = QStringLiteral("AE:PL-12345-67890-ABCDE-25");
const QString kOffice = QStringLiteral("AE:PL-98765-43210-FEDCB-20"); // mailbox index 1
const QString kSameFolder =
    QString::fromUtf8("Nie można przenieść wiadomości do tego samego folderu.");

QString patch(const QString &id, const QString &label)
{
    return QStringLiteral(R"(PATCH %1/messages/%2/message_control_data )"
                          R"([{"op":"add","path":"labels","value":["%3"]}])")
        .arg(kOffice, id, label);
}
const QString kListInbox =
    QStringLiteral("GET %1/messages?format=metadata&label=INBOX").arg(kOffice);
const QStringList kTree = {QStringLiteral("GET %1/numberMessages").arg(kOther),
                           QStringLiteral("GET %1/numberMessages").arg(kOffice)};

QStringList texts(const QMenu *menu)
{
    QStringList out;
    for (const QAction *a : menu->actions())
        out << stripHotkeys(a->text());
    return out;
}

// Answers the chooser once it is open: how, and what it showed.
struct ChooserScript
{
    enum How { DoubleClick, Enter, Escape, CloseBox };
    explicit ChooserScript(How h, int r = 0) : how(h), row(r) {}
    How how;
    int row;
    bool seen = false;
    QStringList rows;
};

ModalWatch arm(ChooserScript &s)
{
    return onModal<Tfm_folders_lst>(
        QStringLiteral("the folder chooser"), [&s](Tfm_folders_lst *chooser) {
            s.seen = true;
            for (int r = 0; r < chooser->sg1->rowCount(); ++r)
                s.rows << chooser->sg1->item(r, 0)->text();
            QTableWidget *grid = chooser->sg1;
            switch (s.how) {
            case ChooserScript::DoubleClick: {
                const QPoint p = grid->visualRect(grid->model()->index(s.row, 0)).center();
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, p);
                QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, p);
                break;
            }
            case ChooserScript::Enter:
                grid->setFocus();
                for (int i = 0; i < s.row; ++i)
                    QTest::keyClick(grid, Qt::Key_Down);
                QTest::keyClick(grid, Qt::Key_Return);
                break;
            case ChooserScript::Escape:
                QTest::keyClick(grid, Qt::Key_Escape);
                break;
            case ChooserScript::CloseBox:
                chooser->close();
                break;
            }
        });
}

} // namespace

class TestMoveSim : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempStorage> m_storage;
    SimProcess m_sim;
    KeyMaterial m_keys;
    QVector<MojDBoxCall> m_boxes;
    int m_confirm = mrNo; // the answer to every question

    // Every request to the service since the last clear, without the token requests and the
    // further pages a list reload may ask for: those are the list's own business.
    QStringList trail()
    {
        QStringList out;
        for (const QJsonValue &v : m_sim.requests()) {
            const QJsonObject r = v.toObject();
            QString path = r.value("path").toString();
            if (!path.startsWith("/api/v3/") || r.value("query").toString().contains("offset="))
                continue;
            QString line = r.value("method").toString() + ' ' + path.mid(8);
            if (!r.value("query").toString().isEmpty())
                line += '?' + r.value("query").toString();
            if (!r.value("body").toString().isEmpty())
                line += ' ' + r.value("body").toString();
            out << line;
        }
        return out;
    }
    QStringList boxTexts() const
    {
        QStringList out;
        for (const MojDBoxCall &c : m_boxes)
            out << c.msg;
        return out;
    }
    void reset()
    {
        m_sim.clearRequests();
        m_boxes.clear();
    }

    static QStringList ids(const Tfm_msglist &w)
    {
        QStringList out;
        for (int r = 1; r < w.sg1model->grid().rowCount(); ++r)
            out << w.sg1model->grid().cell(colMessageId, r);
        return out;
    }
    static QPoint cellCentre(const Tfm_msglist &w, int row)
    {
        return w.sg1->visualRect(w.sg1ctl->viewIndex(row, colSubject)).center();
    }
    static void mark(Tfm_msglist &w, const QList<int> &rows)
    {
        for (int row : rows)
            QTest::mouseClick(w.sg1->viewport(), Qt::LeftButton, {},
                              w.sg1->visualRect(w.sg1ctl->viewIndex(row, colCheck)).center());
    }
    // A right click on the row, as the window system reports it: the press, then the menu.
    static void rightClick(Tfm_msglist &w, int row)
    {
        const QPoint p = row >= 1 ? cellCentre(w, row) : QPoint(5, w.sg1->viewport()->height() - 5);
        QTest::mouseClick(w.sg1->viewport(), Qt::RightButton, {}, p);
        QContextMenuEvent event(QContextMenuEvent::Mouse, p, w.sg1->viewport()->mapToGlobal(p));
        QApplication::sendEvent(w.sg1->viewport(), &event);
    }
    static void clickItem(QMenu *menu, QAction *item)
    {
        QVERIFY(menu->isVisible());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }
    // The submenu item by its place, through the menu as a user goes.
    static void moveByMenu(Tfm_msglist &w, int row, int item)
    {
        rightClick(w, row);
        QVERIFY(w.sg1_PopupMenu->isVisible());
        clickItem(w.sg1_PopupMenu, w.Przeniedofolderu1->menuAction());
        QTRY_VERIFY(w.Przeniedofolderu1->isVisible());
        clickItem(w.Przeniedofolderu1, w.Przeniedofolderu1->actions().at(item));
        QVERIFY(!w.sg1_PopupMenu->isVisible());
    }
    // The window with the inbox of the second mailbox open.
    void openInbox(Tfm_msglist &w)
    {
        w.resize(1200, 800);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.startupFinished());
        QTreeWidgetItem *inbox = w.TreeView1->topLevelItem(1)->child(0);
        w.TreeView1->topLevelItem(1)->setExpanded(true);
        w.TreeView1->doItemsLayout();
        QTest::mouseClick(w.TreeView1->viewport(), Qt::LeftButton, {},
                          w.TreeView1->visualItemRect(inbox).center());
        QTest::mouseDClick(w.TreeView1->viewport(), Qt::LeftButton, {},
                           w.TreeView1->visualItemRect(inbox).center());
        QCOMPARE(ids(w), QStringList({"MSG-1", "MSG-2", "MSG-3", "MSG-4"}));
        reset();
    }
    static QString nodeText(const Tfm_msglist &w, int child)
    {
        return w.TreeView1->topLevelItem(1)->child(child)->text(0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_storage = std::make_unique<TempStorage>();
        initstorage();
        if (!f1)
            f1 = new Tf1;
        f1->connectmaindb();
        m_keys = generatekeys({"PL", "a", "b", "c", "", "", "*.d.pl"});
        setMojDBoxInterceptor([this](const MojDBoxCall &call, QMessageBox *) {
            m_boxes.append(call);
            return call.type == mtConfirmation ? m_confirm : int(mrOk);
        });
    }
    // Every test starts from the seed: moves change what the service holds.
    void init()
    {
        SimProcess::Options o;
        o.seedFile = QStringLiteral(TARNVEL_TEST_DATA "/sim-seed-move.json");
        QVERIFY2(m_sim.start(o), qPrintable(m_sim.errorString()));
        reloadServiceHosts();
        QVERIFY(m_sim.registerCsr(kOther, m_keys.csrPem));
        QVERIFY(m_sim.registerCsr(kOffice, m_keys.csrPem));
        skrzynki = {testMailbox("Inna", kOther, m_keys),
                    testMailbox("Kancelaria", kOffice, m_keys)};
        m_confirm = mrNo;
        reset();
    }
    void cleanupTestCase()
    {
        setMojDBoxInterceptor(nullptr);
        skrzynki.clear();
    }

    void oneMessageFromTheContextMenu()
    {
        Tfm_msglist w;
        // No folder open yet: the list's blank row has no menu.
        w.resize(1200, 800);
        w.show();
        QTRY_VERIFY(w.startupFinished());
        rightClick(w, 1);
        QVERIFY(!w.sg1_PopupMenu->isVisible());
        openInbox(w);

        // The menu of a row offers the row's mailbox's targets, homonyms and all.
        rightClick(w, 2);
        QVERIFY(w.sg1_PopupMenu->isVisible());
        const QStringList items = texts(w.sg1_PopupMenu);
        const qsizetype move = items.indexOf(QString::fromUtf8("Przenieś do folderu"));
        QVERIFY2(move >= 0, qPrintable(items.join('|')));
        QCOMPARE(items.mid(move, 2), QStringList({"Przenieś do folderu", "Przenieś do kosza"}));
        QCOMPARE(texts(w.Przeniedofolderu1), QStringList({QString::fromUtf8("Przychodzące"),
                                                          "Sprawy", "Sprawy", "Umowy & aneksy"}));
        w.sg1_PopupMenu->hide();

        // The second "Sprawy" moves to the first of that name; no question; list, then tree.
        // (The right click showed the row's message first: it was opened, so read in full; so
        // is the next one, which the list then shows in its place.)
        moveByMenu(w, 2, 2);
        QCOMPARE(trail(),
                 QStringList({QStringLiteral("GET %1/messages/MSG-2?format=full").arg(kOffice),
                              patch("MSG-2", "LBL-SPRAWY-2023"), kListInbox,
                              QStringLiteral("GET %1/messages/MSG-3?format=full").arg(kOffice)}) +
                     kTree);
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(ids(w), QStringList({"MSG-1", "MSG-3", "MSG-4"}));
        QCOMPARE(nodeText(w, 5), QString("Sprawy (0/1)"));
        QCOMPARE(nodeText(w, 6), QString("Sprawy (0/0)"));
        // The rebuilt tree kept its place although the counts changed.
        QVERIFY(w.TreeView1->topLevelItem(1)->isExpanded());
        QCOMPARE(w.TreeView1->currentItem()->text(0), QString::fromUtf8("Przychodzące (2/3)"));

        // A name with & survives being a menu caption.
        reset();
        moveByMenu(w, 1, 3);
        QCOMPARE(trail().value(0), patch("MSG-1", "LBL-UMOWY"));

        // Trash: asked first, No sends nothing, Yes moves to TRASH.
        reset();
        rightClick(w, 1);
        clickItem(w.sg1_PopupMenu, w.Przeniedokosza1);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].msg,
                 QString::fromUtf8("Czy na pewno chcesz przenieść wiadomość do kosza?"));
        QCOMPARE(m_boxes[0].caption, QString("Potwierdzenie"));
        QCOMPARE(m_boxes[0].type, mtConfirmation);
        QCOMPARE(m_boxes[0].buttons, TMsgDlgButtons(mbYes | mbNo));
        QCOMPARE(m_boxes[0].defaultButton, mbNo);
        // Nothing moved (the right click only showed the row's message).
        QVERIFY2(!trail().join('\n').contains("PATCH"), qPrintable(trail().join('\n')));
        m_confirm = mrYes;
        reset();
        rightClick(w, 1);
        clickItem(w.sg1_PopupMenu, w.Przeniedokosza1);
        QCOMPARE(trail(), QStringList({patch("MSG-3", "TRASH"), kListInbox}) + kTree);
        QCOMPARE(ids(w), QStringList({"MSG-4"}));
        QCOMPARE(nodeText(w, 4), QString("Kosz (0/1)"));

        // Into the folder it is in: the service refuses, the user is told, it stays.
        reset();
        moveByMenu(w, 1, 0);
        QCOMPARE(trail(), QStringList({patch("MSG-4", "INBOX"), kListInbox}) + kTree);
        QCOMPARE(boxTexts(), QStringList({kSameFolder}));
        QCOMPARE(ids(w), QStringList({"MSG-4"}));
    }

    void menuKeyOpensTheMenuForTheCurrentRow()
    {
        Tfm_msglist w;
        openInbox(w);
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.sg1->setFocus();
        w.sg1ctl->setCurrentRow(3);
        // What the window system sends the window for the menu key (this platform has none).
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(), QPoint());
        QApplication::sendEvent(w.windowHandle(), &key);
        QTRY_VERIFY(w.sg1_PopupMenu->isVisible());
        QCOMPARE(w.popuprow, 3);
        QCOMPARE(w.Przeniedofolderu1->actions().size(), 4);
        w.sg1_PopupMenu->hide();
    }

    void bulkQuestions_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QString>("question");
        QTest::newRow("trash 1") << false << QList<int>{2}
                                 << QString::fromUtf8(
                                        "Czy na pewno chcesz przenieść 1 wiadomość do kosza?");
        QTest::newRow("trash 3") << false << QList<int>{1, 3, 4}
                                 << QString::fromUtf8(
                                        "Czy na pewno chcesz przenieść 3 wiadomości do kosza?");
        QTest::newRow("move 1") << true << QList<int>{2}
                                << QString::fromUtf8("Czy na pewno chcesz przenieść 1 wiadomość "
                                                     "do folderu Umowy & aneksy?");
        QTest::newRow("move 3") << true << QList<int>{1, 3, 4}
                                << QString::fromUtf8("Czy na pewno chcesz przenieść 3 wiadomości "
                                                     "do folderu Umowy & aneksy?");
    }
    void bulkQuestions()
    {
        QFETCH(bool, move);
        QFETCH(QList<int>, rows);
        QFETCH(QString, question);
        Tfm_msglist w;
        openInbox(w);
        mark(w, rows);
        ChooserScript chooser{ChooserScript::DoubleClick, 3};
        ModalWatch watch = arm(chooser);
        (move ? w.btn_movesel : w.btn_deletesel)->trigger();
        watch.cancel(); // deleting opens no chooser
        QCOMPARE(chooser.seen, move);
        QCOMPARE(boxTexts(), QStringList({question}));
        QCOMPARE(m_boxes[0].caption, QString("Potwierdzenie"));
        QCOMPARE(m_boxes[0].defaultButton, mbNo);
        QVERIFY(trail().isEmpty()); // No: nothing moves
    }

    void bulkTrashAndMoveFromTheLastRowUp()
    {
        Tfm_msglist w;
        openInbox(w);
        m_confirm = mrYes;

        // Delete in the list trashes the marked rows, the last first; tree, then list.
        mark(w, {1, 3, 4});
        w.sg1->setFocus();
        QTest::keyClick(w.sg1, Qt::Key_Delete);
        QCOMPARE(boxTexts().size(), 1);
        QCOMPARE(trail(), QStringList({patch("MSG-4", "TRASH"), patch("MSG-3", "TRASH"),
                                       patch("MSG-1", "TRASH")}) +
                              kTree + QStringList({kListInbox}));
        QCOMPARE(ids(w), QStringList({"MSG-2"}));
        QCOMPARE(nodeText(w, 4), QString("Kosz (2/3)"));

        // The chooser lists the mailbox's targets; Enter on the second "Sprawy" picks the
        // first of that name.
        reset();
        mark(w, {1});
        ChooserScript chooser{ChooserScript::Enter, 2};
        arm(chooser);
        w.btn_movesel->trigger();
        QCOMPARE(chooser.rows, QStringList({QString::fromUtf8("Przychodzące"), "Sprawy", "Sprawy",
                                            "Umowy & aneksy"}));
        QCOMPARE(boxTexts(), QStringList({QString::fromUtf8(
                                 "Czy na pewno chcesz przenieść 1 wiadomość do folderu Sprawy?")}));
        QCOMPARE(trail(), QStringList({patch("MSG-2", "LBL-SPRAWY-2023")}) + kTree +
                              QStringList({kListInbox}));
        QCOMPARE(ids(w), QStringList({""})); // the inbox is empty now
        QCOMPARE(nodeText(w, 5), QString("Sprawy (0/1)"));
    }

    // After a move the message after the moved ones is current and shown (or the last one);
    // a message that left the list never stays on display.
    void currentRowFollowsTheMoves()
    {
        Tfm_msglist w;
        openInbox(w);
        m_confirm = mrYes;
        auto current = [&w] {
            return w.sg1model->grid().cell(colMessageId, w.sg1ctl->currentRow());
        };
        const QString third = QString::fromUtf8("Zawiadomienie o zmianie terminu");

        w.sg1ctl->setCurrentRow(2);
        w.Przeniedokosza1->trigger();
        QCOMPARE(ids(w), QStringList({"MSG-1", "MSG-3", "MSG-4"}));
        QCOMPARE(current(), QString("MSG-3"));
        QCOMPARE(w.el_temat->text(), third);

        // The last row: the one before it.
        w.sg1ctl->setCurrentRow(3);
        moveByMenu(w, 3, 1);
        QCOMPARE(ids(w), QStringList({"MSG-1", "MSG-3"}));
        QCOMPARE(current(), QString("MSG-3"));
        QCOMPARE(w.el_temat->text(), third);

        // Marked rows around the current one: the next after the last moved.
        w.sg1ctl->setCurrentRow(1);
        mark(w, {1});
        w.btn_deletesel->trigger();
        QCOMPARE(ids(w), QStringList({"MSG-3"}));
        QCOMPARE(current(), QString("MSG-3"));
        QCOMPARE(w.el_temat->text(), third);

        // Nothing left: nothing shown.
        w.Przeniedokosza1->trigger();
        QCOMPARE(ids(w), QStringList({""}));
        QCOMPARE(w.el_temat->text(), QString("-"));
        QCOMPARE(w.Memo1->toPlainText(), QString());
    }

    void bulkGoesOnAfterRefusalsAndFailures()
    {
        Tfm_msglist w;
        openInbox(w);
        m_confirm = mrYes;
        m_sim.fault({{"method", "PATCH"},
                     {"path", ".*/MSG-3/message_control_data$"},
                     {"status", 500},
                     {"body", R"({"error":"awaria-MSG-3"})"},
                     {"times", 1}});
        mark(w, {1, 2, 3, 4});
        ChooserScript chooser{ChooserScript::DoubleClick, 0}; // the inbox they are in
        arm(chooser);
        w.btn_movesel->trigger();
        QCOMPARE(trail(), QStringList({patch("MSG-4", "INBOX"), patch("MSG-3", "INBOX"),
                                       patch("MSG-2", "INBOX"), patch("MSG-1", "INBOX")}) +
                              kTree + QStringList({kListInbox}));
        // One box per refused message; the failure is said in the status bar and where failed
        // requests are written.
        QCOMPARE(boxTexts(),
                 QStringList({QString::fromUtf8("Czy na pewno chcesz przenieść "
                                                "4 wiadomości do folderu Przychodzące?"),
                              kSameFolder, kSameFolder, kSameFolder}));
        QVERIFY2(w.statusBar()->currentMessage().contains("awaria-MSG-3"),
                 qPrintable(w.statusBar()->currentMessage()));
        QVERIFY2(w.Memo1->toPlainText().contains("awaria-MSG-3"),
                 qPrintable(w.Memo1->toPlainText()));
        QCOMPARE(ids(w), QStringList({"MSG-1", "MSG-2", "MSG-3", "MSG-4"}));
    }

    void nothingMarkedOrNothingChosenMovesNothing()
    {
        Tfm_msglist w;
        openInbox(w);
        m_confirm = mrYes;
        // No marks: neither button asks, opens anything or sends anything.
        ChooserScript unexpected{ChooserScript::Escape};
        ModalWatch watch = arm(unexpected);
        w.btn_deletesel->trigger();
        w.btn_movesel->trigger();
        QTest::qWait(20); // a chooser opened late would be caught meanwhile
        watch.cancel();
        QVERIFY(!unexpected.seen);

        // Closing the chooser, by Escape or its close box, asks nothing and moves nothing.
        mark(w, {2});
        for (const auto how : {ChooserScript::Escape, ChooserScript::CloseBox}) {
            ChooserScript chooser{how};
            arm(chooser);
            w.btn_movesel->trigger();
            QVERIFY(chooser.seen);
        }
        QVERIFY(m_boxes.isEmpty());
        QVERIFY(trail().isEmpty());
    }

    void failedFolderListOffersNoTargets()
    {
        Tfm_msglist w;
        openInbox(w);
        m_sim.fault({{"method", "GET"},
                     {"path", ".*FEDCB-20/numberMessages$"},
                     {"status", 500},
                     {"body", R"({"error":"boom"})"},
                     {"times", 1}});
        w.refresh_folders(true);
        QCOMPARE(w.TreeView1->topLevelItem(1)->text(0),
                 QString::fromUtf8("[BŁĄD] Kancelaria (0/0)"));
        rightClick(w, 1);
        QVERIFY(w.sg1_PopupMenu->isVisible());
        QVERIFY(w.Przeniedofolderu1->actions().isEmpty());
        w.sg1_PopupMenu->hide();
        mark(w, {1});
        ChooserScript chooser{ChooserScript::Escape};
        arm(chooser);
        w.btn_movesel->trigger();
        QVERIFY(chooser.seen);
        QVERIFY(chooser.rows.isEmpty());

        // Recovered, the mailbox stays collapsed: the state saved meanwhile had it so.
        w.refresh_folders(true);
        QCOMPARE(w.TreeView1->topLevelItem(1)->childCount(), 8);
        QVERIFY(!w.TreeView1->topLevelItem(1)->isExpanded());
    }
};

QTEST_MAIN(TestMoveSim)
#include "test_move_sim.moc"
