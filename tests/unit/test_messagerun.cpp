// A run over several messages: its steps in order, its counts and signals, a cancel between
// steps, an error that ends it; `finished` exactly once whatever happens.

#include "browse/MessageRun.h"

#include <QSignalSpy>
#include <QtTest>
#include <stdexcept>

// Drives MessageRun with a step function that reads one script character per index, so each row of
// data scripts success, failure, a cancel request or a throw. Signal spies and the run's accessors
// then check the final state, the order in which steps were entered, the done and failed counts,
// and the last progress report. The step reaches the run through a pointer that is set after
// construction, which lets it cancel mid-run. A second case calls run and cancel again after the
// run has ended.
class TestMessageRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endsOnceWhateverHappens_data();
    void endsOnceWhateverHappens();
    void runsOnlyOnce();
};

void TestMessageRun::endsOnceWhateverHappens_data()
{
    // Per step: '+' succeeds, '-' fails, 'c' succeeds and asks to cancel, '!' throws.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("ran");
    QTest::addColumn<int>("failed");
    // Columns: the step script, the expected final state, how many steps were entered, and how
    // many returned false.
    QTest::addRow("all succeed") << "+++" << int(MessageRun::State::Done) << 3 << 0;
    QTest::addRow("some fail, all run") << "-+-" << int(MessageRun::State::Done) << 3 << 2;
    QTest::addRow("nothing to do") << "" << int(MessageRun::State::Done) << 0 << 0;
    // The cancel requested in step 1 stops the run before step 2, so two steps ran and the state
    // is Cancelled.
    QTest::addRow("cancel keeps what is done")
        << "+c++" << int(MessageRun::State::Cancelled) << 2 << 0;
    // The same request in the last step leaves nothing to skip, so the run still ends Done.
    QTest::addRow("cancel at the last step") << "+-c" << int(MessageRun::State::Done) << 3 << 1;
    // The throw in step 1 leaves the run Failed, with two steps entered and one done.
    QTest::addRow("an error ends the run") << "+!+" << int(MessageRun::State::Failed) << 2 << 0;
}

void TestMessageRun::endsOnceWhateverHappens()
{
    QFETCH(QString, steps);
    QFETCH(int, state);
    QFETCH(int, ran);
    QFETCH(int, failed);

    QList<int> order;
    // Set right after construction and before run(), because the lambda can only name the run once
    // the run exists.
    MessageRun *self = nullptr;
    MessageRun run(int(steps.size()), [&](int i) {
        order << i;
        const QChar c = steps.at(i);
        if (c == QLatin1Char('!'))
            throw std::runtime_error("no connection");
        if (c == QLatin1Char('c'))
            self->cancel();
        // Every character except '-' counts as success, so 'c' succeeds too.
        return c != QLatin1Char('-');
    });
    self = &run;
    QSignalSpy finished(&run, &MessageRun::finished);
    QSignalSpy stepped(&run, &MessageRun::stepFinished);
    QSignalSpy progress(&run, &MessageRun::progress);

    bool threw = false;
    try {
        run.run();
    } catch (const std::runtime_error &) {
        threw = true;
    }
    // The exception reaches the caller of run(), yet finished must still have fired exactly once.
    QCOMPARE(threw, steps.contains(QLatin1Char('!')));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(int(run.state()), state);
    QCOMPARE(order.size(), ran);
    for (int i = 0; i < order.size(); ++i)
        QCOMPARE(order.at(i), i);
    // A step that threw did not finish.
    QCOMPARE(run.done(), threw ? ran - 1 : ran);
    QCOMPARE(stepped.size(), run.done());
    QCOMPARE(run.failed(), failed);
    // Every row, the empty script included, expects at least one progress signal carrying done and
    // total.
    QCOMPARE(progress.last().at(0).toInt(), run.done());
    QCOMPARE(progress.last().at(1).toInt(), int(steps.size()));
}

void TestMessageRun::runsOnlyOnce()
{
    int calls = 0;
    // Every step returns true, so calls counts how often the step function ran.
    MessageRun run(2, [&](int) { return ++calls > 0; });
    QSignalSpy finished(&run, &MessageRun::finished);
    run.run();
    // A second run() and a late cancel() must not rerun steps, emit finished again or change the
    // Done state.
    run.run();
    run.cancel();
    QCOMPARE(calls, 2);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(run.state(), MessageRun::State::Done);
}

QTEST_GUILESS_MAIN(TestMessageRun)
#include "test_messagerun.moc"
