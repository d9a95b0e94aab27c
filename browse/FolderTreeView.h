#pragma once
// The folder tree of the main window: one top-level node per mailbox, its folders below,
// each node owning its TNodeData. The tree is replaced as a whole, from branches built before
// (see FolderTree.h), so a failure half-way through a rebuild never leaves a half tree.

#include "browse/FolderTree.h"

#include <QTreeWidget>
#include <functional>

class FolderTreeView : public QTreeWidget
{
public:
    explicit FolderTreeView(QWidget *parent = nullptr);

    // Decides the font a node is drawn with; the default drawing uses the font it leaves.
    std::function<void(QTreeWidgetItem *node, QFont &font)> customDrawItem;
    // Told of every node before it is deleted, so its record can be freed.
    std::function<void(QTreeWidgetItem *node)> nodeDeletion;

    // A double click anywhere in the tree, empty space included (viewport coordinates), or
    // Enter on the current node (its centre).
    std::function<void(const QPoint &pos)> doubleClicked;

    // Deletes every node (telling nodeDeletion of each) and adds one top-level node per branch.
    void replaceNodes(const QVector<MailboxNode> &branches);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    // Enter on a node does what a double click on it does, for keyboard users.
    void keyPressEvent(QKeyEvent *event) override;
};
