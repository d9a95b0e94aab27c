#include "browse/FolderTreeView.h"

#include "browse/FolderTreeItem.h"
#include "browse/TreeImages.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>

namespace {

FolderTreeItem *newItem(const QString &text, int image)
{
    auto *item = new FolderTreeItem;
    item->setText(0, text);
    // Expanded and selected images equal the image: one icon serves every state.
    item->setIcon(0, treeimage(image));
    return item;
}

void deleteAll(FolderTreeView *tree, QTreeWidgetItem *item)
{
    for (int i = 0; i < item->childCount(); ++i)
        deleteAll(tree, item->child(i));
    if (tree->nodeDeletion)
        tree->nodeDeletion(item);
}

} // namespace

FolderTreeView::FolderTreeView(QWidget *parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIndentation(35);
    setIconSize(QSize(32, 32));
    // Long folder names scroll sideways instead of being cut off with an ellipsis.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setTextElideMode(Qt::ElideNone);
    setAccessibleName(QStringLiteral("Skrzynki i foldery"));
    // The header is hidden, but screen readers still read its label, "1" by default.
    setHeaderLabel(accessibleName());
    // The selection stays visible when the tree loses the focus.
    QPalette pal = palette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
    setPalette(pal);
}

void FolderTreeView::replaceNodes(const QVector<MailboxNode> &branches)
{
    for (int i = 0; i < topLevelItemCount(); ++i)
        deleteAll(this, topLevelItem(i));
    clear();

    QList<QTreeWidgetItem *> tops;
    tops.reserve(branches.size());
    for (const MailboxNode &branch : branches) {
        FolderTreeItem *top = newItem(branch.text, branch.image);
        top->setNodeData(branch.data);
        for (const FolderNode &f : branch.children) {
            FolderTreeItem *child = newItem(f.text, f.image);
            if (f.data)
                child->setNodeData(*f.data);
            top->addChild(child);
        }
        tops.append(top);
    }
    addTopLevelItems(tops);
    // The drawing font is decided once per node, when the node is made.
    if (customDrawItem) {
        for (QTreeWidgetItem *top : std::as_const(tops)) {
            for (int i = -1; i < top->childCount(); ++i) {
                QTreeWidgetItem *node = i < 0 ? top : top->child(i);
                QFont font = node->font(0);
                customDrawItem(node, font);
                node->setFont(0, font);
            }
        }
    }
}

void FolderTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    QTreeWidget::mouseDoubleClickEvent(event);
    if (doubleClicked && event->button() == Qt::LeftButton)
        doubleClicked(pos);
}

void FolderTreeView::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && currentItem() && doubleClicked && event->modifiers() == Qt::NoModifier) {
        doubleClicked(visualItemRect(currentItem()).center());
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}
