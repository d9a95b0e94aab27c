#include "browse/MessageListController.h"

#include "browse/ColumnSubsetModel.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableView>

namespace {

// The grid's columns a user sees, in the grid's order.
QList<int> shownColumns()
{
    QList<int> shown;
    for (int c = 0; c < kMsgColumns; ++c)
        if (msgcolumn(c).width >= 0)
            shown << c;
    return shown;
}

} // namespace

MessageListController::MessageListController(QTableView *view, MessageListModel *model)
    : QObject(view), m_view(view), m_model(model),
      m_shown(new ColumnSubsetModel(shownColumns(), this)), m_viewport(view->viewport())
{
    m_shown->setSourceModel(model);
    view->setModel(m_shown);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->setIconSize(QSize(20, 20));
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(24);
    view->horizontalHeader()->setSectionsClickable(true);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setStretchLastSection(false);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // The selected row keeps its light blue whether or not the list has the focus.
    QPalette pal = view->palette();
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(g, QPalette::Highlight, QColor(166, 202, 240));
        pal.setColor(g, QPalette::HighlightedText,
                     pal.color(QPalette::Active, QPalette::WindowText));
    }
    view->setPalette(pal);
    applyColumns();

    connect(view->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int viewCol) {
        if (titleClicked && gridColumn(viewCol) >= 0)
            titleClicked(gridColumn(viewCol));
    });
    connect(view->horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this,
            [this](int viewCol) { sizeColumnToContent(gridColumn(viewCol)); });
    connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (!m_applying && columnWidthsChanged)
            columnWidthsChanged();
    });
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (currentRowChanged)
            currentRowChanged();
    });
    connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (doubleClicked && index.isValid())
            doubleClicked(index.row() + 1);
    });
    // The widths the user gave the columns survive every load of the list. The view's model
    // announces the reset, so the view has taken it before the widths are put back.
    connect(m_shown, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_widths.clear();
        for (int c = 0; c < kMsgColumns; ++c)
            m_widths.append(columnWidth(c));
    });
    connect(m_shown, &QAbstractItemModel::modelReset, this, [this] { applyColumns(); });
    m_viewport->installEventFilter(this);
    view->installEventFilter(this);
}

QAbstractItemModel *MessageListController::viewModel() const
{
    return m_shown;
}

int MessageListController::viewColumn(int col) const
{
    return m_shown->proxyColumn(col);
}

int MessageListController::gridColumn(int viewCol) const
{
    return m_shown->sourceColumn(viewCol);
}

QModelIndex MessageListController::viewIndex(int row, int col) const
{
    return m_shown->index(row - 1, viewColumn(col));
}

int MessageListController::columnWidth(int col) const
{
    const int viewCol = viewColumn(col);
    return viewCol >= 0 ? m_view->columnWidth(viewCol) : 0;
}

int MessageListController::currentRow() const
{
    const QModelIndex i = m_view->currentIndex();
    return i.isValid() ? i.row() + 1 : 1;
}

void MessageListController::setCurrentRow(int row)
{
    if (row < 1 || row > m_model->rowCount())
        return;
    const QModelIndex i =
        m_shown->index(row - 1, m_view->currentIndex().isValid() ? m_view->currentIndex().column()
                                                                 : viewColumn(colSubject));
    m_view->setCurrentIndex(i);
    m_view->scrollTo(i);
}

void MessageListController::applyColumns()
{
    m_applying = true;
    for (int c = 0; c < kMsgColumns; ++c) {
        const int viewCol = viewColumn(c);
        if (viewCol < 0)
            continue;
        // The fixed columns always get their width; the others keep what the user gave them.
        const int w = msgcolumn(c).width;
        const int kept = c < m_widths.size() ? m_widths.at(c) : 0;
        m_view->setColumnWidth(viewCol, c <= colCheck || kept <= 0 ? w : kept);
    }
    m_applying = false;
}

void MessageListController::fixColumns()
{
    m_applying = true;
    for (int c = 0; c <= colCheck; ++c) {
        const int viewCol = viewColumn(c);
        const int w = msgcolumn(c).width;
        if (viewCol >= 0 && m_view->columnWidth(viewCol) != w)
            m_view->setColumnWidth(viewCol, w);
    }
    m_applying = false;
}

void MessageListController::sizeColumnToContent(int col)
{
    const int viewCol = viewColumn(col);
    if (viewCol < 0)
        return;
    const QFontMetrics plain(m_view->font());
    QFont boldFont = m_view->font();
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    int widest = bold.horizontalAdvance(m_model->grid().cell(col, 0));
    for (int r = 1; r < m_model->grid().rowCount(); ++r)
        widest = std::max(widest, bold.horizontalAdvance(m_model->grid().cell(col, r)));
    int w = std::max(widest + 16, 10);
    w = std::min(w, m_view->width() - 50);
    m_view->setColumnWidth(viewCol, std::max(w, 10));
}

bool MessageListController::eventFilter(QObject *watched, QEvent *event)
{
    // Events still come while the view is being destroyed, when it is a plain QWidget and
    // none of its table view's members may be called: only mouse presses and keys are looked
    // at, and the viewport is the one kept from the start.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    if (watched == m_viewport && type == QEvent::MouseButtonPress) {
        const auto *e = static_cast<QMouseEvent *>(event);
        const QModelIndex i = m_view->indexAt(e->position().toPoint());
        if (mouseDown)
            mouseDown(e->button(), i.isValid() ? gridColumn(i.column()) : -1,
                      i.isValid() ? i.row() + 1 : -1);
    }
    // Enter does what a double click does: the keyboard's way to receive a message.
    if (watched == m_view && event->type() == QEvent::KeyPress && doubleClicked) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_view->currentIndex().isValid()) {
            doubleClicked(currentRow());
            return true;
        }
    }
    // The keyboard's way to the check box of the current row.
    if (watched == m_view && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space && mouseDown) {
        mouseDown(Qt::LeftButton, colCheck, currentRow());
        return true;
    }
    return QObject::eventFilter(watched, event);
}
