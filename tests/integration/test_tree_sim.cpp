// The folder tree of the real main window against the simulator over HTTPS: counts, markers,
// move targets, and the mailbox menu that edits and removes mailboxes.

#include "../support/ModalWait.h"
#include "../support/SimProcess.h"
#include "../support/TempStorage.h"
#include "../support/TestMailbox.h"
#include "app/Tfm_msglist.h"
#include "browse/FolderTreeItem.h"
#include "browse/FolderTreeView.h"
#include "mailboxes/KeyMaterial.h"
#include "mailboxes/keysmanager.h"
#include "service/ServiceConfig.h"
#include "service/ServiceError.h"
#include "storage/SqlDb.h"
#include "storage/fvar.h"
#include "uikit/MojDBox.h"
#include <QPlainTextEdit>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Both addresses share one CSR registration. Requests for kFailing end in "FEDCB-20", which the
// fault pattern in treeAndMenu matches; "ABCDE-25" identifies kGood's requests.
const QString kGood = QStringLiteral("AE:PL-12345-67890-ABCDE-25");
const QString kFailing = QStringLiteral("AE:PL-98765-43210-FEDCB-20");

TSkrzynka mailbox(const QString &name, const QString &address, const KeyMaterial &k)
{
    return testMailbox(name, address, k);
}

// Column 0 texts of the top-level nodes in display order, that is, each mailbox's label with its
// counts.
QStringList topTexts(const QTreeWidget *t)
{
    QStringList out;
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        out << t->topLevelItem(i)->text(0);
    return out;
}

QStringList childTexts(const QTreeWidgetItem *n)
{
    QStringList out;
    for (int i = 0; i < n->childCount(); ++i)
        out << n->child(i)->text(0);
    return out;
}

// '&' mnemonic markers are removed so texts compare to plain labels. The data is the mailbox index
// the action acts on; the tests expect -1 for creating a mailbox.
QList<QPair<QString, int>> menuItems(const QMenu *m)
{
    QList<QPair<QString, int>> out;
    for (const QAction *a : m->actions())
        out.append({a->text().remove(QLatin1Char('&')), a->data().toInt()});
    return out;
}

// A viewport point inside the item, used as the click position for TreeView1MouseDown.
QPoint centre(const QTreeWidget *t, QTreeWidgetItem *item)
{
    return t->visualItemRect(item).center();
}

} // namespace

class TestTreeSim : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempStorage> m_storage;
    SimProcess m_sim;
    KeyMaterial m_keys;
    // Every intercepted message box in order, so tests compare sizes before and after an action.
    QVector<MojDBoxCall> m_boxes;
    // Confirmations get this answer, and any other box gets mrOk.
    int m_confirm = mrYes; // the answer to every question

    // Counts recorded requests whose path contains pathPart. The bool adds as 0 or 1.
    int countRequests(const QString &pathPart)
    {
        int n = 0;
        for (const QJsonValue &r : m_sim.requests())
            n += r.toObject().value("path").toString().contains(pathPart);
        return n;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Created before initstorage so that all storage lands in a temporary folder.
        m_storage = std::make_unique<TempStorage>();
        initstorage();
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString()));
        reloadServiceHosts();
        m_keys = generatekeys({"PL", "a", "b", "c", "", "", "*.d.pl"});
        QVERIFY(m_sim.registerCsr(kGood, m_keys.csrPem));
        QVERIFY(m_sim.registerCsr(kFailing, m_keys.csrPem));
        setMojDBoxInterceptor([this](const MojDBoxCall &call, QMessageBox *) {
            m_boxes.append(call);
            return call.type == mtConfirmation ? m_confirm : int(mrOk);
        });
    }
    void cleanupTestCase()
    {
        setMojDBoxInterceptor(nullptr);
        // The mailbox list is global, so it is emptied for whatever runs after this test object.
        skrzynki.clear();
    }

    void treeAndMenu()
    {
        TSkrzynka unconfigured = mailbox("Nowa", kGood, m_keys);
        // A blank private key makes this mailbox unconfigured: it is marked as such, gets no
        // children and sends no request.
        unconfigured.keyprv = "  ";
        skrzynki = {unconfigured, mailbox("Biuro", kGood, m_keys),
                    mailbox("Zepsuta", kFailing, m_keys)};
        savemailboxes();
        Tfm_msglist w;
        w.resize(1000, 800);
        w.show(); // showing builds the tree once already
        QTRY_VERIFY(w.startupFinished());

        // Only the requests of the refresh below are counted.
        m_sim.clearRequests();
        // "times" 1 fails only the next matching answer, so the failing mailbox shows [BŁĄD] now
        // and real counts on the refresh after the delete.
        m_sim.fault({{"method", "GET"},
                     {"path", ".*FEDCB-20/numberMessages$"},
                     {"status", 500},
                     {"body", R"({"error":"boom"})"},
                     {"times", 1}});
        w.refresh_folders(false);
        QTreeWidget *t = w.TreeView1;
        // Counts are written as (first/second). The bold checks below show bold following a
        // nonzero first count: Biuro 3, Przychodzące 1, Kosz 1 are bold; Wysłane 0 is not.
        QCOMPARE(topTexts(t), QStringList({"[NIESKONFIGUROWANA] Nowa (0/0)", "Biuro (3/5)",
                                           QString::fromUtf8("[BŁĄD] Zepsuta (0/0)")}));
        QTreeWidgetItem *biuro = t->topLevelItem(1);
        QCOMPARE(childTexts(biuro), QStringList({QString::fromUtf8("Przychodzące (1/2)"),
                                                 "Wysłane (0/1)", "Wersje robocze (0/0)",
                                                 QString::fromUtf8("W trakcie wysyłania (0/0)"),
                                                 "Kosz (1/1)", "Faktury (1/1)"}));
        QCOMPARE(t->topLevelItem(0)->childCount(), 0);
        QCOMPARE(t->topLevelItem(2)->childCount(), 0);
        QVERIFY(biuro->font(0).bold());
        QVERIFY(biuro->child(0)->font(0).bold());
        QVERIFY(!biuro->child(1)->font(0).bold());
        QVERIFY(biuro->child(4)->font(0).bold());
        QVERIFY(!t->topLevelItem(2)->font(0).bold());
        QVERIFY(!biuro->icon(0).isNull() && !biuro->child(5)->icon(0).isNull());
        // mboxidx is the node's position in skrzynki; the erroring mailbox at index 2 still keeps
        // it.
        QCOMPARE(nodedata(biuro)->mboxidx, 1);
        QCOMPARE(nodedata(biuro->child(5))->labeln, QString("LBL-FAKTURY"));
        QCOMPARE(nodedata(t->topLevelItem(2))->mboxidx, 2);

        // Only Biuro's inbox and its label are move targets; the unconfigured and failed mailboxes
        // add none.
        QCOMPARE(movefolders.size(), 2);
        QCOMPARE(movefolders[0].mbox_idx, 1);
        QCOMPARE(movefolders[0].labeln, QString("INBOX"));
        QCOMPARE(movefolders[1].plname, QString("Faktury"));
        QCOMPARE(movefolders[1].labeln, QString("LBL-FAKTURY"));

        // One folder request per configured mailbox, none for the unconfigured one.
        QCOMPARE(countRequests("/numberMessages"), 2);
        // Nowa has the same address but is unconfigured, so the one request for ABCDE-25 is
        // Biuro's.
        QCOMPARE(countRequests("ABCDE-25/numberMessages"), 1);

        // The menu: a mailbox node, a folder node, empty space.
        biuro->setExpanded(true);
        // A mailbox node gives edit and delete for index 1, plus create with -1.
        w.TreeView1MouseDown(centre(t, biuro));
        QCOMPARE(menuItems(w.tl1_popupmenu),
                 (QList<QPair<QString, int>>{{QString::fromUtf8("Edytuj skrzynkę"), 1},
                                             {QString::fromUtf8("Usuń skrzynkę"), 1},
                                             {QString::fromUtf8("Utwórz nową skrzynkę"), -1}}));
        // A folder node leaves the menu empty.
        w.TreeView1MouseDown(centre(t, biuro->child(0)));
        QVERIFY(w.tl1_popupmenu->actions().isEmpty());
        biuro->setExpanded(false);
        // The node is collapsed first so that 10 px under the last mailbox is empty viewport. The
        // two checks make sure the click really hits no item.
        const QPoint below(5, t->visualItemRect(t->topLevelItem(2)).bottom() + 10);
        QVERIFY(t->viewport()->rect().contains(below));
        QVERIFY(!t->itemAt(below));
        w.TreeView1MouseDown(below);
        QCOMPARE(menuItems(w.tl1_popupmenu),
                 (QList<QPair<QString, int>>{{QString::fromUtf8("Utwórz nową skrzynkę"), -1}}));
        QCOMPARE(t->contextMenuPolicy(), Qt::CustomContextMenu);

        // "Usuń skrzynkę" asks first (the mailbox goes with its key); "Nie" keeps it, "Tak"
        // removes it.
        w.TreeView1MouseDown(centre(t, t->topLevelItem(0)));
        m_confirm = mrNo;
        int before = m_boxes.size();
        // Action 1 is "Usuń skrzynkę" in the mailbox node's menu.
        w.tl1_popupmenu->actions().at(1)->trigger();
        QCOMPARE(m_boxes.size(), before + 1);
        QCOMPARE(
            m_boxes.last().msg,
            QString::fromUtf8("Czy na pewno chcesz usunąć skrzynkę \"%1\"?").arg(skrzynki[0].name));
        // No is the default button, so Enter does not remove the mailbox.
        QCOMPARE(m_boxes.last().defaultButton, mbNo);
        QCOMPARE(skrzynki.size(), 3);
        m_confirm = mrYes;
        w.TreeView1MouseDown(centre(t, t->topLevelItem(0)));
        w.tl1_popupmenu->actions().at(1)->trigger();
        // Taken after the delete, so the edit step below can check that it showed no box.
        before = m_boxes.size();
        // The fault was for one answer only: the second mailbox now has its counts.
        QCOMPARE(topTexts(t), QStringList({"Biuro (3/5)", "Zepsuta (1/1)"}));
        // Removal shifts the later indices down: Zepsuta goes from 2 to 1, and Biuro's move target
        // from 1 to 0.
        QCOMPARE(nodedata(t->topLevelItem(1))->mboxidx, 1);
        QCOMPARE(movefolders[0].mbox_idx, 0);
        // Reloading from storage shows that the deletion was saved, not only dropped from memory.
        loadconfig();
        QCOMPARE(skrzynki.size(), 2);
        QCOMPARE(skrzynki[0].name, QString("Biuro"));

        // "Edytuj skrzynkę" opens the editor on that slot; the tree shows the saved name.
        int seenIndex = -2;
        // Registered before the trigger because the editor runs modally. It records the slot it
        // was opened on and saves a new name.
        onModal<TForm1>(QStringLiteral("the mailbox editor"), [&](TForm1 *e) {
            seenIndex = e->indexno;
            e->Edit10->setText("Biuro 2");
            QTest::mouseClick(e->BitBtn3, Qt::LeftButton);
        });
        w.TreeView1MouseDown(centre(t, t->topLevelItem(0)));
        w.tl1_popupmenu->actions().at(0)->trigger();
        QCOMPARE(seenIndex, 0);
        // Editing shows no message box.
        QCOMPARE(m_boxes.size(), before);
        QCOMPARE(topTexts(t), QStringList({"Biuro 2 (3/5)", "Zepsuta (1/1)"}));
    }

    // When the configuration could not be read, deleting a mailbox is refused by the save; the
    // mailbox must then stay in the list too, not vanish from the screen while it stays stored.
    void refusedDeleteKeepsTheMailbox()
    {
        skrzynki = {mailbox("Biuro", kGood, m_keys), mailbox("Druga", kFailing, m_keys)};
        savemailboxes();
        // Writes the smtp port row straight into the encrypted config. "58x" is not a number, so
        // loadconfig throws.
        auto setPort = [](const QString &value) {
            SqlDb db;
            db.open(configfile, getdbkey());
            db.exec(QStringLiteral("UPDATE config SET config_value = :v WHERE config_type LIKE "
                                   "'smtpcfg' AND config_key LIKE 'port'"),
                    {{QStringLiteral("v"), value}});
        };
        setPort(QStringLiteral("58x"));
        QVERIFY_THROWS_EXCEPTION(StorageError, loadconfig());
        // The list is set again in memory so that the delete starts from both mailboxes, whatever
        // the failed load left.
        skrzynki = {mailbox("Biuro", kGood, m_keys), mailbox("Druga", kFailing, m_keys)};
        Tfm_msglist w;
        // The save refuses, and the exception comes out of mboxdelete with the list unchanged.
        QVERIFY_THROWS_EXCEPTION(StorageError, w.mboxdelete(0));
        QCOMPARE(skrzynki.size(), 2);
        QCOMPARE(skrzynki[0].name, QString("Biuro"));
        // A valid port lets the config load again, and it still holds both mailboxes.
        setPort(QStringLiteral("25"));
        loadconfig();
        QCOMPARE(skrzynki.size(), 2);
    }

    void rebuildKeepsThePlaceOnlyWhenAsked()
    {
        // A name long enough for the tree to scroll sideways as well.
        skrzynki = {mailbox(QString::fromUtf8("Biuro podawcze Urzędu Gminy w Szczebrzeszynie, "
                                              "korespondencja przychodząca"),
                            kGood, m_keys),
                    mailbox("Druga", kFailing, m_keys)};
        Tfm_msglist w;
        w.resize(800, 500);
        w.show();
        QTRY_VERIFY(w.startupFinished());
        QTreeWidget *t = w.TreeView1;
        t->topLevelItem(0)->setExpanded(true);
        t->topLevelItem(1)->setExpanded(true);
        t->setCurrentItem(t->topLevelItem(1)->child(0));
        // Lays out now so the scroll bar ranges are current before they are read.
        t->doItemsLayout();
        QScrollBar *v = t->verticalScrollBar();
        QScrollBar *h = t->horizontalScrollBar();
        // A maximum of at least 2 lets the values 1 and max/2 differ from 0, so a reset would be
        // seen.
        QVERIFY(v->maximum() >= 2 && h->maximum() >= 2);
        // Away from where showing the selected node would put them.
        v->setValue(1);
        h->setValue(h->maximum() / 2);

        // true keeps expansion, selection and both scroll positions across the rebuild.
        w.refresh_folders(true);
        QCoreApplication::processEvents(); // whatever layout the rebuild left pending
        QVERIFY(t->topLevelItem(0)->isExpanded() && t->topLevelItem(1)->isExpanded());
        QCOMPARE(t->selectedItems(), QList<QTreeWidgetItem *>{t->topLevelItem(1)->child(0)});
        QCOMPARE(v->value(), 1);
        QCOMPARE(h->value(), h->maximum() / 2);

        // false starts fresh: everything collapsed, nothing selected, scrolled to the top.
        w.refresh_folders(false);
        QCoreApplication::processEvents();
        QVERIFY(!t->topLevelItem(0)->isExpanded() && !t->topLevelItem(1)->isExpanded());
        QVERIFY(t->selectedItems().isEmpty());
        QCOMPARE(v->value(), 0);
    }

    void transportErrorMarksOnlyItsMailbox()
    {
        // An empty address also counts as unconfigured.
        TSkrzynka unconfigured = mailbox("Nowa", QString(), m_keys);
        skrzynki = {unconfigured, mailbox("Biuro", kGood, m_keys)};
        Tfm_msglist w;
        w.refresh_folders(false);
        QCOMPARE(topTexts(w.TreeView1),
                 QStringList({"[NIESKONFIGUROWANA] Nowa (0/0)", "Biuro (3/5)"}));

        // No server: every mailbox keeps its node, the unreachable ones marked as failed, and
        // the reason is written where the user reads failed requests.
        skrzynki.append(mailbox("Trzecia", kGood, m_keys));
        // With the simulator stopped, each configured mailbox's request fails to connect.
        m_sim.stop();
        w.refresh_folders(false);
        QCOMPARE(topTexts(w.TreeView1), QStringList({"[NIESKONFIGUROWANA] Nowa (0/0)",
                                                     QString::fromUtf8("[BŁĄD] Biuro (0/0)"),
                                                     QString::fromUtf8("[BŁĄD] Trzecia (0/0)")}));
        QCOMPARE(w.TreeView1->topLevelItem(1)->childCount(), 0);
        // Failed mailboxes give no move targets, so none are left.
        QVERIFY(movefolders.isEmpty());
        QVERIFY2(w.Memo1->toPlainText().contains(QString::fromUtf8("Brak połączenia z serwerem")),
                 qPrintable(w.Memo1->toPlainText()));
    }
};

// QTEST_MAIN rather than the GUI-less form, because the main window and its widgets need a
// QApplication.
QTEST_MAIN(TestTreeSim)
#include "test_tree_sim.moc"
