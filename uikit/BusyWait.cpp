/*
 * Refuses user input while a wait runs. begin and end keep a nesting depth and set the wait cursor
 * around the outermost pair. An application-wide filter, installed on the first begin, swallows
 * and counts mouse, key, wheel, touch, context-menu and drag events while the depth is above zero.
 * waitUntil runs the event loop under a Scope until its condition holds.
 */
#include "uikit/BusyWait.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>

namespace {

int g_depth = 0;
// Running total of swallowed events; nothing shown here resets it.
int g_refused = 0;

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

// Installed once on the application; idle unless a wait runs.
class InputRefuser : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (g_depth > 0 && isUserInput(event->type())) {
            // One beep per press, not one per release or repeat.
            if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)
                QApplication::beep();
            ++g_refused;
            event->accept();
            // Returning true stops delivery, so no widget sees the input.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

void ensureFilter()
{
    static InputRefuser *filter = nullptr;
    // Before an application exists this does nothing, and a later begin tries again. The filter is
    // parented to qApp and goes away with it.
    if (!filter && qApp) {
        filter = new InputRefuser(qApp);
        qApp->installEventFilter(filter);
    }
}

} // namespace

namespace BusyWait {

void begin()
{
    ensureFilter();
    // Only a GUI application gets the cursor, since QCoreApplication has none.
    if (g_depth++ == 0 && qobject_cast<QApplication *>(qApp))
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void end()
{
    // An unmatched end is ignored, so the depth never goes negative.
    if (g_depth <= 0)
        return;
    if (--g_depth == 0 && qobject_cast<QApplication *>(qApp))
        QApplication::restoreOverrideCursor();
}

bool active()
{
    return g_depth > 0;
}

void waitUntil(const std::function<bool()> &done)
{
    Scope busy;
    QEventLoop loop;
    while (!done())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
}

int refusedCount()
{
    return g_refused;
}

} // namespace BusyWait
