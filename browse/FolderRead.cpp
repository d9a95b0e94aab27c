/*
 * Drives one folder read through Ready, Reading and Finished. run() fetches the first page at
 * once, then step() fetches each further page from a queued call, one per turn of the event loop.
 * Every path that ends the read goes through finish(), which emits finished() at most once because
 * the state never leaves Finished.
 */
#include "browse/FolderRead.h"

#include <QMetaObject>

FolderRead::FolderRead(const TMessageListQuery &query, FolderPages pages, QObject *parent)
    : QObject(parent), m_query(query), m_pages(std::move(pages)), m_pager(query, m_pages.pageSize)
{
}

void FolderRead::run()
{
    if (m_state != State::Ready)
        return;
    m_state = State::Reading;
    QJsonValue first;
    if (!fetch(m_query.params, &first))
        return;
    // The read ends at the first page when the pager's start() rejects the answer or when there is
    // no fetch to ask for more pages.
    if (!m_pager.start(first) || !m_pages.fetch) {
        finish();
        return;
    }
    // Queued, so run() returns before the second page is requested.
    QMetaObject::invokeMethod(this, &FolderRead::step, Qt::QueuedConnection);
}

void FolderRead::cancel()
{
    if (m_cancelled || m_state == State::Finished)
        return;
    m_cancelled = true;
    finish();
}

void FolderRead::step()
{
    if (m_state != State::Reading)
        return;
    QJsonValue answer;
    if (!fetch(m_pager.nextParams(), &answer))
        return;
    // A page the pager rejects ends the read without a progress() for it.
    if (!m_pager.addPage(answer)) {
        finish();
        return;
    }
    Q_EMIT progress(m_pager.count(), m_pager.total());
    if (m_state != State::Reading)
        return; // cancelled by whoever heard the progress
    if (m_pager.more())
        QMetaObject::invokeMethod(this, &FolderRead::step, Qt::QueuedConnection);
    else
        finish();
}

bool FolderRead::fetch(const TQueryParams &params, QJsonValue *answer)
{
    try {
        *answer = m_pages.fetch(params);
    } catch (...) {
        // Raised to the caller when it has stopped waiting, never into the event loop.
        m_error = std::current_exception();
        finish();
        return false;
    }
    // Cancelled while the answer was awaited: the answer is dropped.
    return m_state == State::Reading;
}

void FolderRead::finish()
{
    if (m_state == State::Finished)
        return;
    m_state = State::Finished;
    Q_EMIT finished();
}
