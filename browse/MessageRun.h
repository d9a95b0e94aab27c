#pragma once
// A run over several listed messages (a bulk receive, a move or trash of the marked ones): one
// step per message, in order, with progress, a cancel that takes effect between steps, and
// `finished` exactly once, also when a step throws or the run is cancelled. What a step
// completed stays done. The steps are given by the caller, so the rules of each run stay
// where they are and the next step can become a request of its own.
// No widgets.

#include <QObject>
#include <QString>
#include <functional>

class MessageRun : public QObject
{
    Q_OBJECT

public:
    enum class State { Ready, Running, Cancelled, Failed, Done };
    // One message by its place in the run; true when it succeeded. A step that reports its
    // failure to the user itself returns false; an exception ends the run (Failed) and goes on
    // to the caller of run().
    using Step = std::function<bool(int index)>;

    MessageRun(int count, Step step, QObject *parent = nullptr);

    // Runs the steps; returns when the run has ended. A run runs once.
    void run();
    // Asks the run to stop before its next step; the current step completes.
    void cancel();

    State state() const { return m_state; }
    int count() const { return m_count; }
    int done() const { return m_done; }
    int failed() const { return m_failed; }

Q_SIGNALS:
    void stepStarted(int index);
    void stepFinished(int index, bool ok);
    void progress(int done, int count);
    void finished();

private:
    void finish(State state);

    const int m_count;
    const Step m_step;
    State m_state = State::Ready;
    bool m_cancelAsked = false;
    int m_done = 0;
    int m_failed = 0;
};
