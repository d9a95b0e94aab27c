#include "browse/AttachmentListView.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDrag>
#include <QFileIconProvider>
#include <QKeyEvent>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QStyle>
#include <QUrl>

namespace {

std::function<bool(const QUrl &)> &fileOpener()
{
    static std::function<bool(const QUrl &)> opener;
    return opener;
}

std::function<Qt::DropAction(QDrag *)> &dragRunner()
{
    static std::function<Qt::DropAction(QDrag *)> runner;
    return runner;
}

} // namespace

AttachmentListView::AttachmentListView(QWidget *parent) : QListWidget(parent)
{
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWordWrap(true);
    // A caption too wide for its cell loses its middle, never its end: the extension says
    // what the file is.
    setTextElideMode(Qt::ElideMiddle);
    setIconSize(QSize(32, 32));
    // One cell per file, room for the icon and two lines of its caption: the list is one
    // column wide and its items stay in line.
    setGridSize(QSize(120, 72));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Our own startDrag hands the files over; the list never takes drops.
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::MoveAction);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The dialog face, as the pane's other parts have it.
    setBackgroundRole(QPalette::Window);
    viewport()->setBackgroundRole(QPalette::Window);
}

void AttachmentListView::fill(const QStringList &captions, const QStringList &tips,
                              const QList<QIcon> &icons)
{
    clear();
    for (int i = 0; i < captions.size(); ++i) {
        auto *item = new QListWidgetItem(icons.value(i), captions.at(i));
        item->setToolTip(tips.value(i));
        item->setData(Qt::AccessibleTextRole, tips.value(i));
        addItem(item);
    }
}

QList<int> AttachmentListView::selectedRows() const
{
    QList<int> rows;
    for (int i = 0; i < count(); ++i)
        if (item(i)->isSelected())
            rows << i;
    return rows;
}

void AttachmentListView::mousePressEvent(QMouseEvent *event)
{
    if (mouseDown) {
        const QModelIndex at = indexAt(event->position().toPoint());
        mouseDown(event->button(), at.isValid() ? at.row() : -1);
    }
    QListWidget::mousePressEvent(event);
}

void AttachmentListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QListWidget::mouseDoubleClickEvent(event);
    const QModelIndex at = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && at.isValid() && opened)
        opened(at.row());
}

void AttachmentListView::keyPressEvent(QKeyEvent *event)
{
    const int row = currentRow();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        if (row >= 0 && opened)
            opened(row);
        return;
    }
    if (event->matches(QKeySequence::Save)) {
        if (row >= 0 && saveRequested)
            saveRequested(row);
        return;
    }
    QListWidget::keyPressEvent(event);
}

void AttachmentListView::startDrag(Qt::DropActions supportedActions)
{
    Q_UNUSED(supportedActions);
    if (!dragFiles)
        return;
    const QStringList files = dragFiles();
    if (files.isEmpty())
        return;
    QList<QUrl> urls;
    for (const QString &f : files)
        urls << QUrl::fromLocalFile(f);
    auto *data = new QMimeData;
    data->setUrls(urls);
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    if (QListWidgetItem *current = currentItem())
        drag->setPixmap(current->icon().pixmap(iconSize()));
    rundrag(drag);
}

void GetFileIcon(const QString &FileName, QList<QIcon> &ImageList)
{
    // By name alone: the file need not exist, and its bytes are never read for this.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(FileName, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(mime.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(mime.genericIconName());
    if (icon.isNull())
        icon = QFileIconProvider().icon(QAbstractFileIconProvider::File);
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    ImageList.append(icon);
}

bool openfile(const QString &path)
{
    const QUrl url = QUrl::fromLocalFile(path);
    return fileOpener() ? fileOpener()(url) : QDesktopServices::openUrl(url);
}

void setFileOpener(std::function<bool(const QUrl &url)> opener)
{
    fileOpener() = std::move(opener);
}

Qt::DropAction rundrag(QDrag *drag)
{
    if (dragRunner())
        return dragRunner()(drag);
    // The drop target takes the files away, as when files are moved between folders; a
    // target that can only copy (a mail composer, an upload area) may still take them.
    return drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

void setDragRunner(std::function<Qt::DropAction(QDrag *drag)> runner)
{
    dragRunner() = std::move(runner);
}
