#pragma once
// Acting on a modal window that the code under test is about to open. The helper looks for it
// every few milliseconds, so the window may open after other turns of the event loop, and
// gives up after a deadline. A test that goes wrong then fails within seconds, with a message
// naming the window it waited for, instead of hanging until the run's time-out: a modal window
// of another kind is closed and reported, and the expected one is closed after the action if
// the action left it open. A check made after the test function has ended reports nothing: it
// belongs to no test any more. Header only: the test support library links no widgets.

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

constexpr int kModalDeadlineMs = 5000;

namespace modalwait_detail {

inline QByteArray currentTest()
{
    const char *name = QTest::currentTestFunction();
    return name ? QByteArray(name) : QByteArray();
}

inline void fail(const QByteArray &test, const QString &message)
{
    if (currentTest() == test)
        QTest::qFail(qPrintable(message), __FILE__, __LINE__);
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
// the action left it open. expected names the window in failure messages.
template <typename T>
ModalWatch onModal(const QString &expected, std::function<void(T *)> action,
                   int deadlineMs = kModalDeadlineMs)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    auto *clock = new QElapsedTimer;
    clock->start();
    const QByteArray test = modalwait_detail::currentTest();
    QObject::connect(timer, &QObject::destroyed, [clock] { delete clock; });
    auto finish = [timer] {
        timer->stop();
        timer->deleteLater();
    };
    QObject::connect(timer, &QTimer::timeout, qApp, [=] {
        if (modalwait_detail::currentTest() != test)
            return finish();
        QWidget *modal = QApplication::activeModalWidget();
        if (T *window = dynamic_cast<T *>(modal)) {
            finish();
            const QPointer<QWidget> guard(modal);
            action(window);
            if (guard && guard->isVisible())
                guard->close();
            if (guard && guard->isVisible()) {
                // It refused to close: hidden, its modal loop ends all the same.
                modalwait_detail::fail(test, expected + QStringLiteral(" refused to close"));
                guard->hide();
            }
            return;
        }
        if (modal) {
            modalwait_detail::fail(
                test, QStringLiteral("expected %1, found %2 \"%3\"")
                          .arg(expected, QString::fromLatin1(modal->metaObject()->className()),
                               modal->windowTitle()));
            modal->close();
            return;
        }
        if (clock->elapsed() > deadlineMs) {
            finish();
            modalwait_detail::fail(
                test, QStringLiteral("%1 did not open within %2 ms").arg(expected).arg(deadlineMs));
        }
    });
    timer->start();
    return ModalWatch(timer);
}
