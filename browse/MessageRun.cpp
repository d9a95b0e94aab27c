/*
 * Runs the steps synchronously: run() calls the step for each index in turn, counting done and
 * failed steps and emitting progress, and finish() sets the end state before emitting finished.
 */
#include "browse/MessageRun.h"

#include <exception>

MessageRun::MessageRun(int count, Step step, QObject *parent)
    : QObject(parent), m_count(count), m_step(std::move(step))
{
}

void MessageRun::run()
{
    // A second call to run() does nothing.
    if (m_state != State::Ready)
        return;
    m_state = State::Running;
    Q_EMIT progress(0, m_count);
    for (int i = 0; i < m_count; ++i) {
        // Checked before each step, so a cancel only takes effect at the next index. With a count
        // of 0 the run ends Done.
        if (m_cancelAsked) {
            finish(State::Cancelled);
            return;
        }
        Q_EMIT stepStarted(i);
        bool ok = false;
        try {
            ok = m_step(i);
        } catch (...) {
            // Listeners learn that the run is over before the error reaches the caller.
            finish(State::Failed);
            throw;
        }
        // A false step still counts as done: with 5 steps and 2 false, done is 5 and failed 2.
        ++m_done;
        if (!ok)
            ++m_failed;
        Q_EMIT stepFinished(i, ok);
        Q_EMIT progress(m_done, m_count);
    }
    finish(State::Done);
}

void MessageRun::cancel()
{
    if (m_state == State::Ready || m_state == State::Running)
        m_cancelAsked = true;
}

void MessageRun::finish(State state)
{
    m_state = state;
    Q_EMIT finished();
}
