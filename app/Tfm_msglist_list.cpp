// The main window's message list: opening a folder, loading, refreshing and sorting the list,
// its check boxes and the forwarded marks.

#include "app/Tfm_msglist.h"
#include "browse/FolderRead.h"
#include "browse/FolderTreeItem.h"
#include "browse/FolderTreeView.h"
#include "browse/MessageListController.h"
#include "browse/MessageListQuery.h"
#include "storage/ForwardLog.h"
#include "storage/Tf1.h"
#include "storage/fvar.h"
#include "uikit/BusyWait.h"
#include "uikit/GuardedAction.h"
#include "uikit/MojDBox.h"

#include <QEventLoop>
#include <QMenu>
#include <QStatusBar>
#include <QTableView>

namespace {
const char *const NoNodeClickedText = "No node clicked.";
const char *const PagesProgressText = "Wczytywanie listy wiadomości: %1 z %2…";
const char *const PagesProgressUnknownText = "Wczytywanie listy wiadomości: %1…";
} // namespace

void Tfm_msglist::setupMessageList()
{
    sg1model = new MessageListModel(this);
    sg1ctl = new MessageListController(sg1, sg1model);
    sg1ctl->titleClicked = guarded([this](int col) { sg1FixedCellClick(col, 0); });
    sg1ctl->mouseDown = guarded(
        [this](Qt::MouseButton button, int col, int row) { sg1MouseDown(button, col, row); });
    sg1ctl->columnWidthsChanged = guarded([this] { sg1ColWidthsChanged(); });
    // Made now, so that the window does not change its layout when a long folder first
    // reports its progress there.
    statusBar();
    // The menu's items come from the operations on messages (receiving, moving, forwarding),
    // each adding its own.
    sg1_PopupMenu = new QMenu(sg1);
    sg1_PopupMenu->setObjectName(QStringLiteral("sg1_PopupMenu"));
    QObject::connect(sg1, &QWidget::customContextMenuRequested, this,
                     guarded([this](const QPoint &pos) {
                         // The row under the pointer (a right click made it current already), or
                         // for the keyboard's menu key the row at the current cell.
                         const QModelIndex at = sg1->indexAt(pos);
                         popuprow = at.isValid() ? at.row() + 1 : -1;
                         if (sg1_PopupMenuPopup() && !sg1_PopupMenu->isEmpty())
                             sg1_PopupMenu->popup(sg1->viewport()->mapToGlobal(pos));
                     }));
    QObject::connect(btn_refresh, &QAction::triggered, this,
                     guarded([this] { btn_refreshClick(); }));
}

void Tfm_msglist::definemaingrid()
{
    sg1model->define();
    sg1ctl->applyColumns();
}

void Tfm_msglist::cleanmaingrid()
{
    sg1model->clean();
}

void Tfm_msglist::fillmaingrid(const QJsonValue &jv_msgs, int mbox_idx)
{
    fillmaingrid(readMessageList(jv_msgs), mbox_idx);
}

void Tfm_msglist::fillmaingrid(const QVector<MessageSummary> &messages, int mbox_idx)
{
    sg1model->fill(messages, mbox_idx, mailboxname(mbox_idx), mailboxaddress(mbox_idx));
    sgtotmpdb();
    sg1model->uncheckAll();
}

void Tfm_msglist::sgtotmpdb()
{
    const MessageGrid &g = sg1model->grid();
    QStringList ids;
    ids.reserve(g.rowCount() - 1);
    for (int r = 1; r < g.rowCount(); ++r)
        ids << g.row(r).messageId;
    for (const auto &[row, inLog] : forwardedmarks(f1->FDConnection1, ids))
        if (row >= 1 && row < g.rowCount())
            sg1model->setForwarded(row, inLog == 1);
}

QVector<MessageSummary> Tfm_msglist::loadlist(const TMessageListQuery &query)
{
    FolderPages pages;
    pages.fetch = [this, &query](const TQueryParams &params) {
        return getrequest(query.url, query.mbox_idx, params, query.method, query.body);
    };
    FolderRead read(query, pages);
    bool progressShown = false;
    connect(&read, &FolderRead::progress, this, [this, &progressShown](int have, qint64 total) {
        progressShown = true;
        statusBar()->showMessage(total >= 0
                                     ? QString::fromUtf8(PagesProgressText).arg(have).arg(total)
                                     : QString::fromUtf8(PagesProgressUnknownText).arg(have));
    });
    {
        // Between the pages input is refused as it is while one is awaited: an action started
        // now would act on a list that is about to be replaced.
        const BusyWait::Scope busy;
        QEventLoop loop;
        connect(&read, &FolderRead::finished, &loop, &QEventLoop::quit);
        read.run();
        if (read.state() != FolderRead::State::Finished)
            loop.exec();
        // The program is ending (every loop returns at once): the read ends with what came.
        read.cancel();
    }
    if (read.error())
        std::rethrow_exception(read.error());
    // Only the progress goes: a failure said there before the reload must stay readable.
    if (progressShown)
        statusBar()->clearMessage();
    return read.messages();
}

void Tfm_msglist::openfolder(const TNodeData &folder, int mbox_idx)
{
    if (mbox_idx < 0 || mbox_idx >= skrzynki.size())
        return;
    const TSkrzynka &mb = skrzynki.at(mbox_idx);
    msglistquery = folderquery(mb.address, mb.name, mbox_idx, folder.labeln, folder.plname);
    // A copy: the query may be replaced by another folder while the answer is awaited.
    const TMessageListQuery query = msglistquery;
    const QVector<MessageSummary> messages = loadlist(query);
    cleanmaingrid();
    fillmaingrid(messages, query.mbox_idx);
    sg1ctl->setCurrentRow(1);
}

void Tfm_msglist::refresh_msglist(const QSet<QString> &moved)
{
    if (msglistquery.url.isEmpty())
        return;
    const QStringList candidates = currentaftereload(sg1model->grid(), sg1ctl->currentRow(), moved);
    const TMessageListQuery query = msglistquery;
    const QVector<MessageSummary> messages = loadlist(query);
    cleanmaingrid();
    fillmaingrid(messages, query.mbox_idx);
    // A message that left the list is never left on display.
    for (const QString &id : candidates) {
        const int row = sg1model->grid().findMessage(id);
        if (row >= 1) {
            sg1ctl->setCurrentRow(row);
            return;
        }
    }
    if (sg1model->grid().holdsMessage(1))
        sg1ctl->setCurrentRow(1);
    else
        clearmessagepane();
}

void Tfm_msglist::btn_refreshClick()
{
    refresh_msglist();
    refresh_folders(true);
}

void Tfm_msglist::sortgrid(int col, bool ascend)
{
    const QString current = sg1model->grid().row(sg1ctl->currentRow()).messageId;
    sg1model->sort(col, ascend);
    const int row = sg1model->grid().findMessage(current);
    if (row >= 1)
        sg1ctl->setCurrentRow(row);
}

void Tfm_msglist::sg1FixedCellClick(int ACol, int ARow)
{
    Q_UNUSED(ARow);
    if (ACol == colCheck) {
        sg1model->checkAllClicked();
        return;
    }
    if (ACol == colForwarded || ACol == colBlank)
        return;
    sortascending = !sortascending;
    sortgrid(ACol, sortascending);
}

void Tfm_msglist::sg1MouseDown(Qt::MouseButton Button, int col, int row)
{
    if (Button == Qt::RightButton) {
        popuprow = row;
        if (row >= 1)
            sg1ctl->setCurrentRow(row);
        return;
    }
    if (Button == Qt::LeftButton && col == colCheck && row >= 1 &&
        sg1model->grid().row(row).mboxIdx)
        sg1model->toggleChecked(row);
}

bool Tfm_msglist::sg1_PopupMenuPopup()
{
    // A blank row, the title row or a click beside the rows: no menu at all.
    if (!sg1model->grid().holdsMessage(popuprow))
        return false;
    // The targets are those of the row's mailbox as the tree was last rebuilt.
    Przeniedofolderu1->clear();
    create_movefoldersmenu(std::max(0, sg1model->grid().row(popuprow).mailboxIndex()));
    return true;
}

void Tfm_msglist::sg1ColWidthsChanged()
{
    sg1ctl->fixColumns();
}

void Tfm_msglist::TreeView1DblClick(const QPoint &pos)
{
    QTreeWidgetItem *node = TreeView1->itemAt(pos);
    if (!node) {
        ShowMessage(QString::fromUtf8(NoNodeClickedText));
        return;
    }
    if (!node->parent())
        return; // a mailbox: expanding and collapsing is the tree's own business
    const TNodeData *data = nodedata(node);
    if (!data)
        return; // a standard folder the service did not report
    openfolder(*data, TreeView1->indexOfTopLevelItem(node->parent()));
}
