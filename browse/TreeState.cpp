/*
 * Saves and restores a rebuilt tree's expanded nodes, selection and scroll position. saveTreeState
 * writes node paths as prefixed lines. restoreTreeState finds each path again with findNodeByPath,
 * then expands and selects with repainting suspended. It lays the tree out before it sets the
 * scroll bars.
 */
#include "browse/TreeState.h"

#include "browse/TreePath.h"

#include <QScrollBar>
#include <QTreeWidget>

namespace {

// Depth-first, each node before its children; collapsed nodes are walked too, since nodes under
// them may still be flagged expanded.
void addExpanded(const QTreeWidgetItem *node, QStringList &lines)
{
    if (node->isExpanded())
        lines << kExpandedLine + nodePath(node);
    for (int i = 0; i < node->childCount(); ++i)
        addExpanded(node->child(i), lines);
}

// Repainting stays off while nodes change, and comes back whatever happens.
class UpdatesSuspended
{
public:
    // Keeps the earlier state, so a tree its caller had already frozen stays frozen afterwards.
    explicit UpdatesSuspended(QWidget *w) : m_w(w), m_was(w->updatesEnabled())
    {
        m_w->setUpdatesEnabled(false);
    }
    ~UpdatesSuspended() { m_w->setUpdatesEnabled(m_was); }
    UpdatesSuspended(const UpdatesSuspended &) = delete;
    UpdatesSuspended &operator=(const UpdatesSuspended &) = delete;

private:
    QWidget *m_w;
    bool m_was;
};

} // namespace

QString nodePath(const QTreeWidgetItem *node)
{
    QStringList texts;
    // Prepending while climbing puts the top text first; a null node gives no texts and so an
    // empty path.
    for (; node; node = node->parent())
        texts.prepend(node->text(0));
    return nodePathOf(texts);
}

QTreeWidgetItem *findNodeByPath(const QTreeWidget *tree, const QString &path)
{
    QTreeWidgetItem *found = nullptr;
    for (const QString &part : nodePathParts(path)) {
        // Each part is looked for only among the children of the previous match, and the first
        // part among the top-level items; an empty path runs no step and finds nothing.
        const int count = found ? found->childCount() : tree->topLevelItemCount();
        QTreeWidgetItem *match = nullptr;
        for (int i = 0; i < count && !match; ++i) {
            QTreeWidgetItem *node = found ? found->child(i) : tree->topLevelItem(i);
            if (textWithoutCounts(node->text(0)) == part)
                match = node;
        }
        if (!match)
            return nullptr;
        found = match;
    }
    return found;
}

QStringList saveTreeState(const QTreeWidget *tree, TreeScroll &scroll)
{
    scroll.vertical = tree->verticalScrollBar()->value();
    scroll.horizontal = tree->horizontalScrollBar()->value();
    QStringList lines;
    if (const QList<QTreeWidgetItem *> selected = tree->selectedItems(); !selected.isEmpty())
        lines << kSelectedLine + nodePath(selected.first());
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        addExpanded(tree->topLevelItem(i), lines);
    return lines;
}

void restoreTreeState(QTreeWidget *tree, const QStringList &state, const TreeScroll &scroll)
{
    {
        // Scoped, so repainting is back before the layout below.
        UpdatesSuspended suspended(tree);
        for (const QString &line : state)
            if (line.startsWith(kExpandedLine))
                if (QTreeWidgetItem *node = findNodeByPath(tree, line.mid(kExpandedLine.size())))
                    node->setExpanded(true);
        for (const QString &line : state) {
            if (!line.startsWith(kSelectedLine))
                continue;
            // Only the first Selected line whose node still exists is used.
            if (QTreeWidgetItem *node = findNodeByPath(tree, line.mid(kSelectedLine.size()))) {
                tree->setCurrentItem(node);
                break;
            }
        }
    }
    // The scroll ranges follow the expanded nodes only once the tree is laid out again.
    tree->doItemsLayout();
    tree->horizontalScrollBar()->setValue(scroll.horizontal);
    tree->verticalScrollBar()->setValue(scroll.vertical);
}
