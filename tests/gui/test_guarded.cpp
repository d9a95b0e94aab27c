// Errors thrown by a connected action: shown as the application's default error box, and the
// program goes on with its event loop. Through the real application object, as the program runs.

#include "app/TarnvelApplication.h"
#include "storage/SqlDb.h"
#include "storage/UiHooks.h"
#include "uikit/GuardedAction.h"

#include <QAction>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

class TestGuarded : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_boxes.clear();
        uiHooks().systemBox = [this](const QString &text, const QString &caption, SysBoxIcon icon) {
            m_boxes << text + QLatin1Char('|') + caption +
                           (icon == SysBoxIcon::Error ? QStringLiteral("|error") : QString());
        };
    }

    void errorOfActionShownAndProgramGoesOn_data();
    void errorOfActionShownAndProgramGoesOn();
    void slotGetsTheSignalsArguments();

private:
    QStringList m_boxes;
};

void TestGuarded::errorOfActionShownAndProgramGoesOn_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");
    QTest::newRow("own error") << 0 << QString::fromUtf8("Baza zajęta: łódź|Tarnvel|error");
    QTest::newRow("foreign error") << 1 << QStringLiteral("vector|Tarnvel|error");
    QTest::newRow("anything else") << 2 << QString::fromUtf8("Nieznany błąd.|Tarnvel|error");
}

void TestGuarded::errorOfActionShownAndProgramGoesOn()
{
    QFETCH(int, kind);
    QFETCH(QString, shown);
    QAction action;
    int runs = 0;
    QObject::connect(&action, &QAction::triggered, &action, guarded([&runs, kind] {
        ++runs;
        if (kind == 0)
            throw StorageError(QString::fromUtf8("Baza zajęta: łódź"));
        if (kind == 1)
            throw std::out_of_range("vector");
        throw 42;
    }));
    // Triggered from the event loop, as a click is; the loop must survive it and go on.
    QTimer::singleShot(0, &action, &QAction::trigger);
    QTimer later;
    later.setSingleShot(true);
    QSignalSpy afterwards(&later, &QTimer::timeout);
    later.start(20);
    QVERIFY(afterwards.wait(2000));
    QCOMPARE(runs, 1);
    QCOMPARE(m_boxes, QStringList{shown});

    action.trigger(); // and the action still works the next time
    QCOMPARE(runs, 2);
    QCOMPARE(m_boxes.size(), 2);
}

void TestGuarded::slotGetsTheSignalsArguments()
{
    QAction action;
    action.setCheckable(true);
    QList<bool> seen;
    QObject::connect(&action, &QAction::triggered, &action,
                     guarded([&seen](bool checked) { seen << checked; }));
    action.trigger();
    action.trigger();
    QCOMPARE(seen, (QList<bool>{true, false}));
    QVERIFY(m_boxes.isEmpty());
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TarnvelApplication app(argc, argv);
    TestGuarded test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_guarded.moc"
