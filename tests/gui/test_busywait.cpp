// While the program waits for a server, a click or a key must not start a second action
// inside the first: it is refused, and not carried out later either.

#include "uikit/BusyWait.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TestBusyWait : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void inputDuringWaitIsRefused()
    {
        QWidget window;
        auto *button = new QPushButton(QStringLiteral("Odbierz"), &window);
        button->setShortcut(QKeySequence(Qt::Key_F5));
        int clicks = 0;
        connect(button, &QPushButton::clicked, this, [&] { ++clicks; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        bool done = false;
        bool cursorDuringWait = false;
        bool timerRanDuringWait = false; // the wait itself keeps timers and the network going
        QTimer::singleShot(50, this, [&] {
            timerRanDuringWait = true;
            cursorDuringWait = QApplication::overrideCursor() &&
                               QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            QTest::mouseClick(button, Qt::LeftButton);
            QTest::keyClick(&window, Qt::Key_F5);
            QTest::keyClick(button, Qt::Key_Space);
        });
        QTimer::singleShot(150, this, [&] { done = true; });
        const int refusedBefore = BusyWait::refusedCount();
        BusyWait::waitUntil([&] { return done; });

        QVERIFY(timerRanDuringWait);
        QVERIFY(cursorDuringWait);
        QVERIFY(BusyWait::refusedCount() > refusedBefore);
        QVERIFY(!BusyWait::active());
        QVERIFY(!QApplication::overrideCursor());
        QTest::qWait(50); // anything deferred would arrive now
        QCOMPARE(clicks, 0);

        // After the wait the same click works again.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
    }

    void nestedWaitsStayBusyUntilTheOuterEnds()
    {
        BusyWait::begin();
        {
            BusyWait::Scope inner;
            QVERIFY(BusyWait::active());
        }
        QVERIFY(BusyWait::active());
        BusyWait::end();
        QVERIFY(!BusyWait::active());
        BusyWait::end(); // an unpaired end must not make the count negative
        QVERIFY(!BusyWait::active());
        BusyWait::begin();
        QVERIFY(BusyWait::active());
        BusyWait::end();
    }
};

QTEST_MAIN(TestBusyWait)
#include "test_busywait.moc"
