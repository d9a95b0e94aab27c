#pragma once
// Keeping the user's place in a tree that is rebuilt from scratch: which nodes are expanded,
// which is selected and where the tree is scrolled, saved as lines of node paths (see
// TreePath.h) before the rebuild and put back afterwards. What no longer exists is skipped.

#include <QStringList>

class QTreeWidget;
class QTreeWidgetItem;

struct TreeScroll
{
    int vertical = 0;
    int horizontal = 0;
};

// The node's path; empty for no node.
QString nodePath(const QTreeWidgetItem *node);
// The first node whose path is the given one, matching part by part among siblings; none
// for an empty path or when a part matches no sibling.
QTreeWidgetItem *findNodeByPath(const QTreeWidget *tree, const QString &path);
// The selected node's line first, then one line per expanded node in the tree's order.
QStringList saveTreeState(const QTreeWidget *tree, TreeScroll &scroll);
void restoreTreeState(QTreeWidget *tree, const QStringList &state, const TreeScroll &scroll);
