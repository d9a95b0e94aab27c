// The main window's folder tree: rebuilt as a whole from one folder-count request per
// configured mailbox, keeping the user's place in it when asked to.

#include "app/Tfm_msglist.h"
#include "browse/FolderTree.h"
#include "browse/FolderTreeItem.h"
#include "browse/FolderTreeView.h"
#include "browse/TreeState.h"
#include "service/Resources.h"
#include "storage/TarnvelError.h"
#include "storage/fvar.h"
#include "uikit/GuardedAction.h"

#include <QMenu>

void Tfm_msglist::setupFolderTree()
{
    TreeView1->customDrawItem = [this](QTreeWidgetItem *node, QFont &font) {
        TreeView1CustomDrawItem(node, font);
    };
    TreeView1->nodeDeletion = guarded([this](QTreeWidgetItem *node) { TreeView1Deletion(node); });
    TreeView1->doubleClicked = guarded([this](const QPoint &pos) { TreeView1DblClick(pos); });
    if (!tl1_popupmenu)
        tl1_popupmenu = new QMenu(this);
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(TreeView1, &QWidget::customContextMenuRequested, this,
                     guarded([this](const QPoint &pos) {
                         TreeView1MouseDown(pos);
                         if (!tl1_popupmenu->actions().isEmpty())
                             tl1_popupmenu->popup(TreeView1->viewport()->mapToGlobal(pos));
                     }));
}

void Tfm_msglist::TreeView1CustomDrawItem(QTreeWidgetItem *Node, QFont &font)
{
    if (const TNodeData *data = nodedata(Node))
        font.setBold(data->bold); // nodes without data keep the default drawing
}

void Tfm_msglist::TreeView1Deletion(QTreeWidgetItem *Node)
{
    if (Node && Node->type() == FolderTreeItem::Type)
        static_cast<FolderTreeItem *>(Node)->freeNodeData();
}

void Tfm_msglist::refresh_folders(bool keepstate)
{
    if (keepstate)
        SaveTreeViewState(TreeView1, treestate);

    // Every branch is built before the tree is touched: a request that fails, however it
    // fails, marks its own mailbox and leaves the others and the old tree alone.
    QVector<MailboxNode> branches;
    for (int i = 0; i < skrzynki.size(); ++i) {
        // Copy: the wait for an answer lets events run, and the list may change meanwhile.
        const TSkrzynka mb = skrzynki.at(i);
        if (!mailboxconfigured(mb.address, mb.keyprv)) {
            branches.append(buildmailboxnode(i, mb.name, MailboxState::NotConfigured));
            continue;
        }
        QJsonValue answer;
        try {
            answer =
                getrequest(resourceNumberMessages(mb.address), i, {}, QStringLiteral("get"), {});
        } catch (const TarnvelError &error) {
            // No connection for one mailbox need not cost the others their branch; the
            // reason goes where every other failed request writes its diagnostic.
            memoAppend(error.message());
        }
        // Anything but a folder array marks the mailbox as failed.
        branches.append(buildmailboxnode(i, mb.name, MailboxState::Answered, answer));
    }

    TreeView1->replaceNodes(branches);
    movefolders.clear();
    for (const MailboxNode &branch : branches)
        movefolders += branch.movetargets;
    if (keepstate)
        RestoreTreeViewState(TreeView1, treestate);
}

void Tfm_msglist::SaveTreeViewState(QTreeWidget *TreeView, QStringList &SavedState)
{
    TreeScroll scroll;
    SavedState = saveTreeState(TreeView, scroll);
    treevscroll = scroll.vertical;
    treehscroll = scroll.horizontal;
}

void Tfm_msglist::RestoreTreeViewState(QTreeWidget *TreeView, const QStringList &SavedState)
{
    restoreTreeState(TreeView, SavedState, TreeScroll{treevscroll, treehscroll});
}

QString Tfm_msglist::GetNodePath(QTreeWidgetItem *Node) const
{
    return nodePath(Node);
}

QTreeWidgetItem *Tfm_msglist::FindNodeByPath(QTreeWidget *TreeView, const QString &NodePath) const
{
    return findNodeByPath(TreeView, NodePath);
}
