#pragma once
// The real main window against the simulator over HTTPS, with a fresh simulator (seeded from
// tests/data/sim-seed.json) and an empty message cache for each test function; and the steps
// the message pane's tests share.

#include "../support/SimProcess.h"
#include "../support/TempStorage.h"
#include "../support/TestMailbox.h"
#include "app/Tfm_msglist.h"
#include "browse/FolderTreeView.h"
#include "browse/MessageListController.h"
#include "mailboxes/KeyMaterial.h"
#include "service/ServiceConfig.h"
#include "storage/Tf1.h"
#include "storage/fvar.h"
#include "uikit/MojDBox.h"

#include <QAction>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSplitter>
#include <QTableView>
#include <QTest>

inline const QString kFirstMailbox = QStringLiteral("AE:PL-12345-67890-ABCDE-25");
inline const QString kSecondMailbox = QStringLiteral("AE:PL-98765-43210-FEDCB-20");
// Its inbox: MSG-2001 with a generated 50 MB file, MSG-2002 with files of hostile names.
inline const QString kFilesMailbox = QStringLiteral("AE:PL-11111-22222-GHIJK-28");

class WindowSim
{
public:
    std::unique_ptr<TempStorage> storage;
    SimProcess sim;
    KeyMaterial keys;
    QVector<MojDBoxCall> boxes;

    // Once per test program: storage and data database, keys, boxes answered and recorded.
    void prepare()
    {
        storage = std::make_unique<TempStorage>();
        initstorage();
        if (!f1)
            f1 = new Tf1;
        f1->connectmaindb();
        keys = generatekeys({"PL", "a", "b", "c", "", "", "*.d.pl"});
        setMojDBoxInterceptor([this](const MojDBoxCall &call, QMessageBox *) {
            boxes.append(call);
            return int(mrOk);
        });
    }
    void finish()
    {
        sim.stop();
        setMojDBoxInterceptor(nullptr);
        skrzynki.clear();
    }

    // Per test function: a new simulator, mailboxes without tokens, an empty cache.
    bool startSim(const QString &seedFile = {})
    {
        SimProcess::Options o;
        o.seedFile = seedFile;
        if (!sim.start(o))
            return false;
        reloadServiceHosts();
        for (const QString &address : {kFirstMailbox, kSecondMailbox, kFilesMailbox})
            if (!sim.registerCsr(address, keys.csrPem))
                return false;
        skrzynki = {testMailbox("Biuro", kFirstMailbox, keys),
                    testMailbox("Druga", kSecondMailbox, keys),
                    testMailbox("Pliki", kFilesMailbox, keys)};
        f1->FDConnection1.exec(QStringLiteral("DELETE FROM msg_cache"));
        boxes.clear();
        return true;
    }

    // The requests whose path matches, in the order they arrived.
    QJsonArray requests(const QString &pathPattern)
    {
        const QRegularExpression re(pathPattern);
        QJsonArray out;
        for (const QJsonValue &r : sim.requests())
            if (re.match(r.toObject().value("path").toString()).hasMatch())
                out.append(r);
        return out;
    }
    // The full-message requests (the receipts), as message ids.
    QStringList fullReads()
    {
        QStringList ids;
        for (const QJsonValue &r : requests(QStringLiteral("/messages/[^/]+$")))
            ids << r.toObject().value("path").toString().section('/', -1);
        return ids;
    }
    // The answer to the next request whose path matches (a regular expression).
    void answerNext(const QString &pathPattern, int status, const QByteArray &body)
    {
        sim.fault({{"method", "GET"},
                   {"path", pathPattern},
                   {"status", status},
                   {"body", QString::fromUtf8(body)},
                   {"times", 1}});
    }

    static void doubleClickNode(Tfm_msglist &w, QTreeWidgetItem *node)
    {
        if (node->parent())
            node->parent()->setExpanded(true);
        w.TreeView1->scrollToItem(node);
        w.TreeView1->doItemsLayout();
        QTest::mouseDClick(w.TreeView1->viewport(), Qt::LeftButton, {},
                           w.TreeView1->visualItemRect(node).center());
    }
    static QPoint cellCentre(const Tfm_msglist &w, int col, int row)
    {
        return w.sg1->visualRect(w.sg1ctl->viewIndex(row, col)).center();
    }
    static void clickRow(Tfm_msglist &w, int row)
    {
        QTest::mouseClick(w.sg1->viewport(), Qt::LeftButton, {}, cellCentre(w, colSubject, row));
    }
    static void doubleClickRow(Tfm_msglist &w, int row)
    {
        // As the mouse does it: a click that makes the row current, then the double click.
        clickRow(w, row);
        QTest::mouseDClick(w.sg1->viewport(), Qt::LeftButton, {}, cellCentre(w, colSubject, row));
    }
    static QStringList column(const Tfm_msglist &w, int col)
    {
        QStringList out;
        for (int r = 1; r < w.sg1model->grid().rowCount(); ++r)
            out << w.sg1model->grid().cell(col, r);
        return out;
    }
    static bool rowBold(const Tfm_msglist &w, int row)
    {
        return w.sg1model->data(w.sg1model->index(row - 1, colSubject), Qt::FontRole)
            .value<QFont>()
            .bold();
    }
    // The width the splitter gives the attachment list (0: folded).
    static int attachmentListWidth(const Tfm_msglist &w) { return w.Splitter4->sizes().value(1); }
    static QString folderText(const Tfm_msglist &w, int mailbox, int folder)
    {
        return w.TreeView1->topLevelItem(mailbox)->child(folder)->text(0);
    }
    static int cacheRows(const QString &messageId)
    {
        return f1->FDConnection1
            .scalar(QStringLiteral("SELECT COUNT(*) FROM msg_cache WHERE msg_id = :id"),
                    {{QStringLiteral("id"), messageId}})
            .toInt();
    }
};
