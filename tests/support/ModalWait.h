#pragma once
// Acting on a modal window that the code under test is about to open. The helper looks for it
// every few milliseconds, so the window may open after other turns of the event loop, and
// gives up after a deadline. A test that goes wrong then fails within seconds, with a message
// naming the window it waited for, instead of hanging until the run's time-out: a modal window
// of another kind is closed and reported, and the expected one is closed after the action if
// the action left it open. Past the deadline the wait goes on closing, and reporting, whatever
// opens modally until the test ends, since a window opening late would hang it just the same.
// A check made after the test function (or its data row) has ended reports nothing: it belongs
// to no test any more. Header only: the test support library links no widgets.

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

constexpr int kModalDeadlineMs = 5000;

namespace modalwait_detail {

// The rows of a data-driven test share its function, so the row counts too.
inline QByteArray currentTest()
{
    const char *name = QTest::currentTestFunction();
    const char *row = QTest::currentDataTag();
    return name ? QByteArray(name) + '/' + QByteArray(row ? row : "") : QByteArray();
}

inline void fail(const QByteArray &test, const QString &message)
{
    if (currentTest() == test)
        QTest::qFail(qPrintable(message), __FILE__, __LINE__);
}

inline QString describe(const QWidget *window)
{
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(window->metaObject()->className()), window->windowTitle());
}

// Closes a window, or hides one that refuses: either way its modal loop ends. Says whether it
// had to hide it.
inline bool shut(QWidget *window)
{
    const QPointer<QWidget> guard(window);
    if (guard && guard->isVisible())
        guard->close();
    if (!guard || !guard->isVisible())
        return false;
    guard->hide();
    return true;
}

} // namespace modalwait_detail

// Ends a wait early, for a test that then expects no window at all.
class ModalWatch
{
public:
    explicit ModalWatch(QTimer *timer) : m_timer(timer) {}
    void cancel()
    {
        if (m_timer) {
            m_timer->stop();
            m_timer->deleteLater();
        }
    }

private:
    QPointer<QTimer> m_timer;
};

// Runs action on the first modal window of type T to open within deadlineMs, then closes it if
// the action left it open. expected names the window in failure messages. A window of type T
// that opens later is closed without the action: the test has failed and moved on by then.
template <typename T>
ModalWatch onModal(const QString &expected, std::function<void(T *)> action,
                   int deadlineMs = kModalDeadlineMs)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    auto *clock = new QElapsedTimer;
    clock->start();
    const QByteArray test = modalwait_detail::currentTest();
    auto overdue = std::make_shared<bool>(false);
    QObject::connect(timer, &QObject::destroyed, [clock] { delete clock; });
    auto finish = [timer] {
        timer->stop();
        timer->deleteLater();
    };
    QObject::connect(timer, &QTimer::timeout, qApp, [=] {
        if (modalwait_detail::currentTest() != test)
            return finish();
        QWidget *modal = QApplication::activeModalWidget();
        T *window = dynamic_cast<T *>(modal);
        if (window && !*overdue) {
            finish();
            const QPointer<QWidget> guard(modal);
            action(window);
            // It refused to close: hidden, its modal loop ends all the same.
            if (guard && modalwait_detail::shut(guard))
                modalwait_detail::fail(test, expected + QStringLiteral(" refused to close"));
            return;
        }
        if (window) {
            modalwait_detail::fail(test, QStringLiteral("%1 opened after %2 ms, past the deadline")
                                             .arg(expected)
                                             .arg(clock->elapsed()));
            modalwait_detail::shut(modal);
            return;
        }
        if (modal) {
            modalwait_detail::fail(test, QStringLiteral("expected %1, found %2")
                                             .arg(expected, modalwait_detail::describe(modal)));
            modalwait_detail::shut(modal);
            return;
        }
        if (!*overdue && clock->elapsed() > deadlineMs) {
            *overdue = true;
            modalwait_detail::fail(
                test, QStringLiteral("%1 did not open within %2 ms").arg(expected).arg(deadlineMs));
        }
    });
    timer->start();
    return ModalWatch(timer);
}
