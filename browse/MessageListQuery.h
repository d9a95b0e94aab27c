#pragma once
// The query behind the message list, kept so that a refresh, a move or a forward can load the
// same folder again; and how a folder is read whole when the service pages its answers.

#include "service/Resources.h"

#include <QJsonValue>
#include <QSet>
#include <QVector>
#include <functional>

struct TMessageListQuery
{
    QString caption; // "Skrzynka: <name>, folder: <plname>"
    QString url;     // empty until the first folder is opened
    int mbox_idx = 0;
    TQueryParams params;
    QString body;
    QString method;
    bool allboxes = false;
};

extern TMessageListQuery msglistquery;

// The query that opens one folder of a mailbox.
TMessageListQuery folderquery(const QString &address, const QString &mailboxName, int mbox_idx,
                              const QString &labeln, const QString &plname);

// The query's mailbox is now at index `mbox_idx` under the name `mailboxName`.
void followmailbox(TMessageListQuery &query, int mbox_idx, const QString &mailboxName);

// The messages of a folder: those of the first answer and further pages asked for with `fetch`
// (the query's parameters with "limit" and "offset" appended) until as many have come as the
// answers themselves say match the query (their `total`), or a page brings no message not
// already listed. A count remembered from before the read (the tree's) is never the limit: the
// folder may have grown since. An answer without `total` (an older service) is read on until a
// page brings nothing new. `progress` hears how many there are after each page, and the total
// (-1 when the service gives none). Returns the messages in the service's order, each id once.
struct FolderPages
{
    int pageSize = 100;
    std::function<QJsonValue(const TQueryParams &params)> fetch;
    std::function<void(int have, qint64 total)> progress;
};
QVector<MessageSummary> readwholefolder(const QJsonValue &firstAnswer,
                                        const TMessageListQuery &query, const FolderPages &pages);

// The bookkeeping of readwholefolder, one answer at a time, for a read that waits for its
// pages in between (FolderRead).
class FolderPager
{
public:
    FolderPager(const TMessageListQuery &query, int pageSize);
    // The first answer; true when further pages are wanted.
    bool start(const QJsonValue &firstAnswer);
    // The parameters of the next page.
    TQueryParams nextParams() const;
    // A further page; false when it brought nothing new, which ends the read.
    bool addPage(const QJsonValue &answer);
    // Whether another page is wanted.
    bool more() const;
    const QVector<MessageSummary> &messages() const { return m_all; }
    int count() const { return int(m_all.size()); }
    qint64 total() const { return m_total; }

private:
    TQueryParams m_params;
    int m_pageSize = 0;
    QVector<MessageSummary> m_all;
    QSet<QString> m_seen;
    qint64 m_total = -1;
    int m_offset = 0;
    bool m_ended = false;
};
