// The message list's controller while its table view is destroyed. This test is built with
// the undefined-behaviour sanitizer's check of dynamic types over the controller's code: a
// table view's member called on a view that is half destroyed ends the run.

#include "browse/MessageListController.h"
#include "browse/MessageListModel.h"

#include <QTableView>
#include <QtTest>

class TestMessageListTeardown : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void viewDestroyedWithItsController()
    {
        for (const bool shown : {false, true}) {
            auto *view = new QTableView;
            MessageListModel model;
            auto *controller = new MessageListController(view, &model);
            int presses = 0;
            controller->mouseDown = [&presses](Qt::MouseButton, int, int) { ++presses; };
            if (shown) {
                view->resize(400, 300);
                view->show();
                QVERIFY(QTest::qWaitForWindowExposed(view));
                view->setFocus();
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
                QCOMPARE(presses, 1);
            }
            QPointer<MessageListController> alive(controller);
            delete view;
            QVERIFY(alive.isNull());
        }
    }
};

QTEST_MAIN(TestMessageListTeardown)
#include "test_messagelist_teardown.moc"
