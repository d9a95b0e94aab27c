#pragma once
// The attachment list of the message pane: large file icons with captions, several items
// selectable, and what the user does with them reported to the window: opening (double click,
// Enter), saving (Ctrl+S), the mouse buttons, and dragging the selected files out of the
// window. The files to drag are the window's to make; the list only carries them.

#include <QIcon>
#include <QListWidget>
#include <functional>

class QDrag;
class QUrl;

class AttachmentListView : public QListWidget
{
public:
    explicit AttachmentListView(QWidget *parent = nullptr);

    // Replaces the items: one per caption, with its tip (also what a screen reader says of the
    // item) and image i of icons.
    void fill(const QStringList &captions, const QStringList &tips, const QList<QIcon> &icons);
    // The rows of the selected items, in list order.
    QList<int> selectedRows() const;

    std::function<void(int row)> opened;        // double click or Enter on an item
    std::function<void(int row)> saveRequested; // Ctrl+S on the current item
    // A mouse button pressed over the list; row -1 beside the items.
    std::function<void(Qt::MouseButton button, int row)> mouseDown;
    // The user began to drag the selection: the files to hand over (empty: no drag).
    std::function<QStringList()> dragFiles;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
};

// The system's icon for files of that name (by its extension; the file need not exist),
// appended to the list; a plain file icon where the system has none.
void GetFileIcon(const QString &FileName, QList<QIcon> &ImageList);

// Asks the desktop to open a file with the application registered for its type; false when
// it could not. Tests put their own opener in place (nullptr: the desktop again).
bool openfile(const QString &path);
void setFileOpener(std::function<bool(const QUrl &url)> opener);

// Runs a drag until the drop or its cancellation. A real drag follows the mouse until the
// button is released; tests put their own runner in place (nullptr: the real one again).
Qt::DropAction rundrag(QDrag *drag);
void setDragRunner(std::function<Qt::DropAction(QDrag *drag)> runner);
