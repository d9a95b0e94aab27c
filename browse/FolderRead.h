#pragma once
// The read of a whole folder as an object: the first page when it runs, then each further
// page in a later turn of the event loop, so that the caller waits for finished() (and the
// next step may ask for pages side by side). What came stays when it is cancelled.

#include "browse/MessageListQuery.h"

#include <QObject>
#include <QVector>

#include <exception>

class FolderRead : public QObject
{
    Q_OBJECT
public:
    enum class State { Ready, Reading, Finished };

    // pages.fetch asks for one answer of the query with the given parameters; pages.progress
    // is not used (progress() says it).
    FolderRead(const TMessageListQuery &query, FolderPages pages, QObject *parent = nullptr);

    // Asks for the first page; the read may end (finished) before this returns.
    void run();
    // No further page is asked for; finished() comes now if it has not come yet.
    void cancel();

    State state() const { return m_state; }
    bool cancelled() const { return m_cancelled; }
    // The messages in the service's order, each id once; whole once finished uncancelled.
    const QVector<MessageSummary> &messages() const { return m_pager.messages(); }
    // What a fetch raised, for the caller to raise; null when nothing did.
    std::exception_ptr error() const { return m_error; }

Q_SIGNALS:
    // After each further page: how many there are, and the total (-1 when unknown).
    void progress(int have, qint64 total);
    void finished();

private:
    void step();
    void finish();
    bool fetch(const TQueryParams &params, QJsonValue *answer);

    TMessageListQuery m_query;
    FolderPages m_pages;
    FolderPager m_pager;
    State m_state = State::Ready;
    bool m_cancelled = false;
    std::exception_ptr m_error;
};
