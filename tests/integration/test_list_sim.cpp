// The message list of the real main window against the simulator over HTTPS: opening a
// folder from the tree, the rows and hidden columns, sorting and the check boxes, driven by
// mouse and keys on the window's own controls.

#include "../support/SimProcess.h"
#include "../support/TempStorage.h"
#include "../support/TestMailbox.h"
#include "app/Tfm_msglist.h"
#include "browse/FolderTreeView.h"
#include "browse/MessageListController.h"
#include "browse/MessageListQuery.h"
#include "mailboxes/KeyMaterial.h"
#include "service/ServiceConfig.h"
#include "storage/MessageCache.h"
#include "storage/Tf1.h"
#include "storage/fvar.h"
#include "uikit/MojDBox.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QMouseEvent>
#include <QTableView>
#include <QTest>

namespace {

const QString kFirst = QStringLiteral("AE:PL-12345-67890-ABCDE-25");
const QString kSecond = QStringLiteral("AE:PL-98765-43210-FEDCB-20");

} // namespace

class TestListSim : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempStorage> m_storage;
    SimProcess m_sim;
    KeyMaterial m_keys;
    QVector<MojDBoxCall> m_boxes;

    QJsonArray listRequests()
    {
        QJsonArray out;
        for (const QJsonValue &r : m_sim.requests())
            if (r.toObject().value("path").toString().endsWith("/messages"))
                out.append(r);
        return out;
    }
    static void doubleClickNode(Tfm_msglist &w, QTreeWidgetItem *node)
    {
        if (node->parent())
            node->parent()->setExpanded(true);
        w.TreeView1->scrollToItem(node);
        w.TreeView1->doItemsLayout();
        const QPoint p = w.TreeView1->visualItemRect(node).center();
        QTest::mouseDClick(w.TreeView1->viewport(), Qt::LeftButton, {}, p);
    }
    static QStringList column(const Tfm_msglist &w, int col)
    {
        QStringList out;
        for (int r = 1; r < w.sg1model->grid().rowCount(); ++r)
            out << w.sg1model->grid().cell(col, r);
        return out;
    }
    static void clickTitle(Tfm_msglist &w, int col)
    {
        QHeaderView *h = w.sg1->horizontalHeader();
        const int section = w.sg1ctl->viewColumn(col);
        const int x = h->sectionViewportPosition(section) + h->sectionSize(section) / 2;
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
    }
    static QPoint cellCentre(const Tfm_msglist &w, int col, int row)
    {
        return w.sg1->visualRect(w.sg1ctl->viewIndex(row, col)).center();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_storage = std::make_unique<TempStorage>();
        initstorage();
        if (!f1)
            f1 = new Tf1;
        f1->connectmaindb();
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString()));
        reloadServiceHosts();
        m_keys = generatekeys({"PL", "a", "b", "c", "", "", "*.d.pl"});
        QVERIFY(m_sim.registerCsr(kFirst, m_keys.csrPem));
        QVERIFY(m_sim.registerCsr(kSecond, m_keys.csrPem));
        setMojDBoxInterceptor([this](const MojDBoxCall &call, QMessageBox *) {
            m_boxes.append(call);
            return call.type == mtConfirmation ? int(mrYes) : int(mrOk);
        });
        skrzynki = {testMailbox("Biuro", kFirst, m_keys), testMailbox("Druga", kSecond, m_keys)};
    }
    void cleanupTestCase()
    {
        setMojDBoxInterceptor(nullptr);
        skrzynki.clear();
    }

    void openFolderFromTree()
    {
        Tfm_msglist w;
        w.resize(1200, 800);
        w.show();
        QTRY_VERIFY(w.startupFinished());
        QCOMPARE(w.sg1model->grid().rowCount(), 2); // titles and one empty row
        m_sim.clearRequests();
        m_boxes.clear();

        // Empty space, then a mailbox node: no request either time.
        QTest::mouseDClick(w.TreeView1->viewport(), Qt::LeftButton, {},
                           QPoint(5, w.TreeView1->viewport()->height() - 5));
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].msg, QString("No node clicked."));
        doubleClickNode(w, w.TreeView1->topLevelItem(0));
        QCOMPARE(listRequests().size(), 0);

        // The inbox of the first mailbox.
        doubleClickNode(w, w.TreeView1->topLevelItem(0)->child(0));
        const QJsonArray reqs = listRequests();
        QCOMPARE(reqs.size(), 1);
        const QJsonObject req = reqs[0].toObject();
        QCOMPARE(req.value("method").toString(), QString("GET"));
        QCOMPARE(req.value("query").toString(), QString("format=metadata&label=INBOX"));
        QCOMPARE(msglistquery.mbox_idx, 0);
        QCOMPARE(msglistquery.caption, QString::fromUtf8("Skrzynka: Biuro, folder: Przychodzące"));

        QCOMPARE(column(w, colMessageId), QStringList({"MSG-0001", "MSG-0002"}));
        QCOMPARE(column(w, colOpened), QStringList({"0", "1"}));
        QCOMPARE(column(w, colMboxIdx), QStringList({"0", "0"}));
        QCOMPARE(column(w, colMailbox), QStringList({"Biuro", "Biuro"}));
        QCOMPARE(column(w, colSender),
                 QStringList({QString::fromUtf8("Urząd Miasta Łódź"),
                              QString::fromUtf8("Starostwo Powiatowe w Żyrardowie")}));
        QCOMPARE(column(w, colArrival), QStringList({"2024-05-06", "2024-05-07"}));
        QCOMPARE(column(w, colReceipt), QStringList({"", "2024-05-07 11:00:01"}));
        QCOMPARE(column(w, colForwarded), QStringList({"0", "0"}));
        QCOMPARE(column(w, colChecked), QStringList({"0", "0"}));
        QCOMPARE(w.sg1ctl->currentRow(), 1);
        // Hidden columns stay hidden, the visible ones show.
        QVERIFY(!w.sg1ctl->isColumnShown(colMessageId));
        QVERIFY(w.sg1ctl->isColumnShown(colSubject));
        QCOMPARE(w.sg1ctl->columnWidth(colCheck), 50);

        // Enter on the current folder opens it as well.
        m_sim.clearRequests();
        w.TreeView1->setCurrentItem(w.TreeView1->topLevelItem(0)->child(1));
        w.TreeView1->setFocus();
        QTest::keyClick(w.TreeView1, Qt::Key_Return);
        QCOMPARE(listRequests().size(), 1);
        QCOMPARE(column(w, colMessageId), QStringList({"MSG-0003"}));

        // A user folder sends its label, not its name.
        m_sim.clearRequests();
        doubleClickNode(w, w.TreeView1->topLevelItem(0)->child(5));
        QJsonArray r2 = listRequests();
        QCOMPARE(r2.size(), 1);
        QCOMPARE(r2[0].toObject().value("query").toString(),
                 QString("format=metadata&label=LBL-FAKTURY"));
        QCOMPARE(column(w, colMessageId), QStringList({"MSG-0004"}));

        // The inbox of the second mailbox: its rows carry mailbox index 1.
        m_sim.clearRequests();
        doubleClickNode(w, w.TreeView1->topLevelItem(1)->child(0));
        r2 = listRequests();
        QCOMPARE(r2.size(), 1);
        QVERIFY(r2[0].toObject().value("path").toString().contains(kSecond));
        QCOMPARE(column(w, colMessageId), QStringList({"MSG-1001"}));
        QCOMPARE(column(w, colMboxIdx), QStringList({"1"}));
        QCOMPARE(column(w, colMailbox), QStringList({"Druga"}));
    }

    // The user sizes columns by dragging a border; only the fixed columns return to their
    // widths, and a load of the list keeps what the user gave the others.
    void userSizesColumns()
    {
        Tfm_msglist w;
        w.resize(1200, 800);
        w.show();
        QTRY_VERIFY(w.startupFinished());
        doubleClickNode(w, w.TreeView1->topLevelItem(0)->child(0));
        QHeaderView *h = w.sg1->horizontalHeader();
        auto drag = [h, &w](int col, int dx) {
            const int section = w.sg1ctl->viewColumn(col);
            const int x = h->sectionViewportPosition(section) + h->sectionSize(section) - 1;
            const int y = h->height() / 2;
            QTest::mousePress(h->viewport(), Qt::LeftButton, {}, QPoint(x, y));
            for (int step = 1; step <= 4; ++step) {
                QMouseEvent move(QEvent::MouseMove, QPointF(x + dx * step / 4, y),
                                 h->viewport()->mapToGlobal(QPointF(x + dx * step / 4, y)),
                                 Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(h->viewport(), &move);
            }
            QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, QPoint(x + dx, y));
        };
        const int subject = w.sg1ctl->columnWidth(colSubject);
        drag(colSubject, 120);
        QCOMPARE(w.sg1ctl->columnWidth(colSubject), subject + 120);
        const int sender = w.sg1ctl->columnWidth(colSender);
        drag(colSender, -100);
        QCOMPARE(w.sg1ctl->columnWidth(colSender), sender - 100);
        QCOMPARE(w.sg1ctl->columnWidth(colSubject), subject + 120);
        // The fixed columns snap back; column 1 is never shown.
        drag(colCheck, 60);
        QCOMPARE(w.sg1ctl->columnWidth(colCheck), 50);
        drag(colForwarded, 40);
        QCOMPARE(w.sg1ctl->columnWidth(colForwarded), 30);
        QVERIFY(!w.sg1ctl->isColumnShown(colId));
        w.btn_refresh->trigger();
        QCOMPARE(w.sg1ctl->columnWidth(colSubject), subject + 120);
        QCOMPARE(w.sg1ctl->columnWidth(colSender), sender - 100);

        // A double click on the border sizes the column to its widest text.
        const int arrival = w.sg1ctl->viewColumn(colArrival);
        const int x = h->sectionViewportPosition(arrival) + h->sectionSize(arrival) - 1;
        QTest::mouseDClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
        QFont bold = w.sg1->font();
        bold.setBold(true);
        int widest = 0;
        for (int r = 0; r < w.sg1model->grid().rowCount(); ++r)
            widest = std::max(widest, QFontMetrics(bold).horizontalAdvance(
                                          w.sg1model->grid().cell(colArrival, r)));
        QVERIFY(widest + 16 < 160);
        QCOMPARE(w.sg1ctl->columnWidth(colArrival), widest + 16);
    }

    // A folder larger than the service's page is listed whole: the first request exactly as
    // the list asks, then further pages with limit and offset.
    void largeFolderListedWhole()
    {
        int status = 0;
        m_sim.admin("POST", "/admin/generate",
                    QJsonDocument(QJsonObject{{"address", kSecond},
                                              {"label", "LBL-DUZY"},
                                              {"count", 300},
                                              {"name", QString::fromUtf8("Duży folder")}})
                        .toJson(),
                    &status);
        QCOMPARE(status, 200);
        Tfm_msglist w;
        w.resize(1200, 800);
        w.show();
        QTRY_VERIFY(w.startupFinished());
        QTreeWidgetItem *big = nullptr;
        QTreeWidgetItem *second = w.TreeView1->topLevelItem(1);
        for (int i = 0; i < second->childCount(); ++i)
            if (second->child(i)->text(0).startsWith(QString::fromUtf8("Duży folder")))
                big = second->child(i);
        QVERIFY(big);
        QVERIFY2(big->text(0).endsWith("/300)"), qPrintable(big->text(0)));
        m_sim.clearRequests();
        doubleClickNode(w, big);
        const QJsonArray reqs = listRequests();
        QVERIFY2(reqs.size() >= 2, qPrintable(QString::number(reqs.size())));
        QCOMPARE(reqs[0].toObject().value("query").toString(),
                 QString("format=metadata&label=LBL-DUZY"));
        QVERIFY2(reqs[1].toObject().value("query").toString().startsWith(
                     "format=metadata&label=LBL-DUZY&limit="),
                 qPrintable(reqs[1].toObject().value("query").toString()));
        const QStringList ids = column(w, colMessageId);
        QCOMPARE(ids.size(), 300);
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 300);
    }

    void growingFolderListedWholeOnRefresh_data()
    {
        QTest::addColumn<bool>("totals");
        QTest::newRow("answers carry total") << true;
        QTest::newRow("older service without total") << false;
    }
    void growingFolderListedWholeOnRefresh()
    {
        QFETCH(bool, totals);
        const QString label = totals ? QStringLiteral("LBL-ROSNIE") : QStringLiteral("LBL-STARY");
        auto post = [this](const char *path, const QJsonObject &o) {
            int status = 0;
            m_sim.admin("POST", path, QJsonDocument(o).toJson(), &status);
            return status == 200;
        };
        QVERIFY(post("/admin/config", {{"listTotals", totals}}));
        QVERIFY(post("/admin/generate",
                     {{"address", kSecond}, {"label", label}, {"count", 4}, {"name", label}}));
        Tfm_msglist w;
        w.resize(1200, 800);
        w.show();
        QTRY_VERIFY(w.startupFinished());
        QTreeWidgetItem *second = w.TreeView1->topLevelItem(1);
        QTreeWidgetItem *folder = nullptr;
        for (int i = 0; i < second->childCount(); ++i)
            if (second->child(i)->text(0).startsWith(label))
                folder = second->child(i);
        QVERIFY(folder);
        doubleClickNode(w, folder);
        QCOMPARE(column(w, colMessageId).size(), 4);

        // Eight arrive on the service: more than the service's first page holds.
        QVERIFY(post("/admin/generate", {{"address", kSecond}, {"label", label}, {"count", 8}}));
        m_sim.clearRequests();
        w.btn_refresh->trigger();
        const QStringList ids = column(w, colMessageId);
        QCOMPARE(ids.size(), 12);
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 12);
        const QJsonArray reqs = listRequests();
        QVERIFY(reqs.size() >= 2);
        QCOMPARE(reqs[0].toObject().value("query").toString(),
                 QString("format=metadata&label=") + label);
        QVERIFY(post("/admin/config", {{"listTotals", true}}));
    }

    // Removing a mailbox never points rows at another one: the rows, the query and the cache
    // follow their mailbox by its address; the removed mailbox's rows leave the list.
    void rowsFollowTheirMailboxWhenAnotherIsRemoved()
    {
        const QVector<TSkrzynka> saved = skrzynki;
        Tfm_msglist w;
        w.resize(1200, 800);
        w.show();
        QTRY_VERIFY(w.startupFinished());
        doubleClickNode(w, w.TreeView1->topLevelItem(1)->child(0));
        QCOMPARE(column(w, colMboxIdx), QStringList({"1"}));
        cachemessage(f1->FDConnection1, 1, "MSG-KEPT", "[\"druga\"]");
        cachemessage(f1->FDConnection1, 0, "MSG-GONE", "[\"biuro\"]");

        w.mboxdelete(0);
        QCOMPARE(column(w, colMessageId), QStringList({"MSG-1001"}));
        QCOMPARE(column(w, colMboxIdx), QStringList({"0"}));
        QCOMPARE(column(w, colMailbox), QStringList({"Druga"}));
        QCOMPARE(msglistquery.mbox_idx, 0);
        QCOMPARE(cachedmessage(f1->FDConnection1, 0, "MSG-KEPT"), QString("[\"druga\"]"));
        QCOMPARE(cachedmessage(f1->FDConnection1, 0, "MSG-GONE"), std::nullopt);

        // F5 asks the remaining mailbox's own address, with its own token.
        m_sim.clearRequests();
        w.btn_refresh->trigger();
        const QJsonArray reqs = listRequests();
        QCOMPARE(reqs.size(), 1);
        QVERIFY(reqs[0].toObject().value("path").toString().contains(kSecond));
        QCOMPARE(column(w, colMessageId), QStringList({"MSG-1001"}));

        // The mailbox whose folder is shown goes: its rows and its query go with it.
        w.mboxdelete(0);
        QVERIFY(!w.sg1model->grid().holdsMessage(1));
        QVERIFY(msglistquery.url.isEmpty());
        m_sim.clearRequests();
        w.btn_refresh->trigger();
        QCOMPARE(listRequests().size(), 0);

        skrzynki = saved;
        savemailboxes();
    }

    // A screen reader reads the list as it is seen: the shown columns with their titles and
    // each cell's text. The columns that only carry the program's data (ids, flags, indexes)
    // are not there for it, neither as headers nor as cells; after sorting, the cells still
    // read the rows as shown.
    void screenReaderSeesShownColumnsOnly()
    {
        Tfm_msglist w;
        w.resize(1200, 800);
        w.show();
        QTRY_VERIFY(w.startupFinished());
        doubleClickNode(w, w.TreeView1->topLevelItem(0)->child(0));
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(w.sg1);
        QVERIFY(list && list->tableInterface());
        QAccessibleTableInterface *table = list->tableInterface();
        const QStringList shownTitles = {
            QString::fromUtf8("Stan"),           QString::fromUtf8("Zaznacz wszystkie"),
            QString::fromUtf8("Skrzynka"),       QString::fromUtf8("Nadawca"),
            QString::fromUtf8("Temat"),          QString::fromUtf8("Data wpływu"),
            QString::fromUtf8("Data doręczenia")};
        const auto headers = [list] {
            QStringList names;
            for (int i = 0; i < list->childCount(); ++i)
                if (list->child(i)->role() == QAccessible::ColumnHeader)
                    names << list->child(i)->text(QAccessible::Name);
            return names;
        };
        const auto rowTexts = [table](int row) {
            QStringList texts;
            for (int c = 0; c < table->columnCount(); ++c)
                texts << table->cellAt(row, c)->text(QAccessible::Name);
            return texts;
        };
        QCOMPARE(table->columnCount(), shownTitles.size());
        QCOMPARE(headers(), shownTitles);
        QCOMPARE(table->rowCount(), 2);
        const MessageGrid &g = w.sg1model->grid();
        const QStringList first = {
            "nieodebrana",         "niezaznaczona", "Biuro", g.cell(colSender, 1),
            g.cell(colSubject, 1), "2024-05-06",    ""};
        QCOMPARE(rowTexts(0), first);
        QCOMPARE(rowTexts(1).mid(0, 2), QStringList({"odebrana", "niezaznaczona"}));
        QCOMPARE(rowTexts(1).last(), QString("2024-05-07 11:00:01"));

        // Sorted by the receipt date, unreceived last: the first message now reads as row 2,
        // and the title says the order.
        clickTitle(w, colReceipt);
        QCOMPARE(rowTexts(1), first);
        QCOMPARE(headers().last(), QString::fromUtf8("Data doręczenia") + kArrowUp);
        // Checked from the keyboard: the cell says so.
        w.sg1->setFocus();
        w.sg1ctl->setCurrentRow(2);
        QTest::keyClick(w.sg1, Qt::Key_Space);
        QCOMPARE(rowTexts(1).value(1), QString("zaznaczona"));
    }

    void sortAndCheckWithMouseAndKeys()
    {
        Tfm_msglist w;
        w.resize(1200, 800);
        w.show();
        QTRY_VERIFY(w.startupFinished());
        doubleClickNode(w, w.TreeView1->topLevelItem(0)->child(0));
        QCOMPARE(w.sg1model->grid().rowCount(), 3);
        w.sg1ctl->setCurrentRow(2);
        const QString current = w.sg1model->grid().cell(colMessageId, 2);

        clickTitle(w, colReceipt); // first click: ascending, the unreceived one last
        QVERIFY(w.sg1model->grid().cell(colReceipt, 0).endsWith(kArrowUp));
        QCOMPARE(column(w, colMessageId), QStringList({"MSG-0002", "MSG-0001"}));
        QCOMPARE(w.sg1model->grid().cell(colMessageId, w.sg1ctl->currentRow()), current);
        clickTitle(w, colSubject); // the shared flag: descending now
        QVERIFY(w.sg1model->grid().cell(colSubject, 0).endsWith(kArrowDown));
        QVERIFY(!w.sg1model->grid().cell(colReceipt, 0).endsWith(kArrowUp));
        QCOMPARE(column(w, colMessageId), QStringList({"MSG-0001", "MSG-0002"}));

        // One row's box by mouse, then the title's box checks all, again unchecks all.
        QTest::mouseClick(w.sg1->viewport(), Qt::LeftButton, {}, cellCentre(w, colCheck, 2));
        QCOMPARE(column(w, colChecked), QStringList({"0", "1"}));
        clickTitle(w, colCheck);
        QCOMPARE(column(w, colChecked), QStringList({"1", "1"}));
        clickTitle(w, colCheck);
        QCOMPARE(column(w, colChecked), QStringList({"0", "0"}));
        // Space checks the current row from the keyboard.
        w.sg1->setFocus();
        w.sg1ctl->setCurrentRow(1);
        QTest::keyClick(w.sg1, Qt::Key_Space);
        QCOMPARE(column(w, colChecked), QStringList({"1", "0"}));

        // A right click makes its row current before the menu opens.
        QTest::mousePress(w.sg1->viewport(), Qt::RightButton, {}, cellCentre(w, colSubject, 2));
        QCOMPARE(w.popuprow, 2);
        QCOMPARE(w.sg1ctl->currentRow(), 2);

        // Refresh: the service's order again, arrows and checks gone, same message current.
        const QString before = w.sg1model->grid().cell(colMessageId, 2);
        w.btn_refresh->trigger();
        QCOMPARE(column(w, colMessageId), QStringList({"MSG-0001", "MSG-0002"}));
        QVERIFY(!w.sg1model->grid().cell(colSubject, 0).contains(kArrowDown));
        QCOMPARE(column(w, colChecked), QStringList({"0", "0"}));
        QCOMPARE(w.sg1model->grid().cell(colMessageId, w.sg1ctl->currentRow()), before);
    }
};

QTEST_MAIN(TestListSim)
#include "test_list_sim.moc"
