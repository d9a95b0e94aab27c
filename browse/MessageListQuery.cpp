/*
 * Builds the queries that list a folder's messages and reads a folder in full across pages.
 * folderquery makes the first query, and followmailbox retargets it when mailboxes move.
 * readwholefolder drives a FolderPager: start takes the first answer, then nextParams, addPage and
 * more repeat while the caller's fetch supplies pages. Duplicate message ids are dropped
 * throughout, and the total the latest answer reports bounds the loop.
 */
#include "browse/MessageListQuery.h"

#include <QJsonObject>
#include <QSet>

TMessageListQuery msglistquery;

namespace {
const QString kCaptionMailbox = QStringLiteral("Skrzynka: ");
const QString kCaptionFolder = QStringLiteral(", folder: ");
} // namespace

TMessageListQuery folderquery(const QString &address, const QString &mailboxName, int mbox_idx,
                              const QString &labeln, const QString &plname)
{
    TMessageListQuery q;
    // The caption reads "Skrzynka: <mailbox>, folder: <plname>"; followmailbox depends on this
    // separator to keep the folder part.
    q.caption = kCaptionMailbox + mailboxName + kCaptionFolder + plname;
    q.url = resourceMessages(address);
    q.mbox_idx = mbox_idx;
    q.params = paramsMessages(labeln);
    q.method = QStringLiteral("get");
    q.allboxes = false;
    return q;
}

namespace {

// The number of messages matching the query, as the answer states it; -1 when it does not.
qint64 answertotal(const QJsonValue &answer)
{
    const QJsonValue t = answer.toObject().value(QLatin1String("total"));
    if (!t.isDouble())
        return -1;
    const double v = t.toDouble();
    // Only a non-negative whole number under the bound counts: 120.0 gives 120, while 12.5 or -3
    // give -1 (unknown).
    return v >= 0 && v < 9e15 && v == double(qint64(v)) ? qint64(v) : -1;
}

} // namespace

void followmailbox(TMessageListQuery &query, int mbox_idx, const QString &mailboxName)
{
    query.mbox_idx = mbox_idx;
    // section(kCaptionFolder, 1) keeps the text after the first separator; a caption without one
    // ends with an empty folder name.
    query.caption =
        kCaptionMailbox + mailboxName + kCaptionFolder + query.caption.section(kCaptionFolder, 1);
}

QVector<MessageSummary> readwholefolder(const QJsonValue &firstAnswer,
                                        const TMessageListQuery &query, const FolderPages &pages)
{
    FolderPager pager(query, pages.pageSize);
    // Without a fetch function, or when the first answer already holds everything, only the first
    // page is returned.
    if (!pager.start(firstAnswer) || !pages.fetch)
        return pager.messages();
    while (pager.more()) {
        if (!pager.addPage(pages.fetch(pager.nextParams())))
            break;
        if (pages.progress)
            pages.progress(pager.count(), pager.total());
    }
    return pager.messages();
}

FolderPager::FolderPager(const TMessageListQuery &query, int pageSize)
    : m_params(query.params), m_pageSize(pageSize)
{
}

bool FolderPager::start(const QJsonValue &firstAnswer)
{
    m_all = readMessageList(firstAnswer);
    m_total = answertotal(firstAnswer);
    m_seen.clear();
    for (const MessageSummary &m : std::as_const(m_all))
        m_seen.insert(m.messageId);
    // The first answer's length is the only offset we can trust: ids already seen in a later
    // page (the folder changed meanwhile) are skipped, not counted twice.
    m_offset = int(m_all.size());
    // An empty first answer or a page size of zero or less ends paging at once.
    m_ended = m_all.isEmpty() || m_pageSize <= 0;
    return more();
}

TQueryParams FolderPager::nextParams() const
{
    TQueryParams params = m_params;
    params.append({QStringLiteral("limit"), QString::number(m_pageSize)});
    params.append({QStringLiteral("offset"), QString::number(m_offset)});
    return params;
}

bool FolderPager::addPage(const QJsonValue &answer)
{
    const QVector<MessageSummary> page = readMessageList(answer);
    int added = 0;
    for (const MessageSummary &m : page) {
        if (m_seen.contains(m.messageId))
            continue;
        m_seen.insert(m.messageId);
        m_all.append(m);
        ++added;
    }
    // A page adding no new id ends paging, so a service repeating the same page cannot loop
    // forever.
    if (added == 0) {
        m_ended = true;
        return false;
    }
    // The latest answer knows best how many there are now.
    const qint64 now = answertotal(answer);
    if (now >= 0)
        m_total = now;
    // The offset advances by the page's length, duplicates included: 50 first, a page of 50 with 2
    // seen ids adds 48 and moves the offset to 100.
    m_offset += int(page.size());
    return true;
}

bool FolderPager::more() const
{
    return !m_ended && (m_total < 0 || m_all.size() < m_total);
}
