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
    return v >= 0 && v < 9e15 && v == double(qint64(v)) ? qint64(v) : -1;
}

} // namespace

void followmailbox(TMessageListQuery &query, int mbox_idx, const QString &mailboxName)
{
    query.mbox_idx = mbox_idx;
    query.caption =
        kCaptionMailbox + mailboxName + kCaptionFolder + query.caption.section(kCaptionFolder, 1);
}

QVector<MessageSummary> readwholefolder(const QJsonValue &firstAnswer,
                                        const TMessageListQuery &query, const FolderPages &pages)
{
    QVector<MessageSummary> all = readMessageList(firstAnswer);
    qint64 total = answertotal(firstAnswer);
    if (all.isEmpty() || (total >= 0 && total <= all.size()) || !pages.fetch || pages.pageSize <= 0)
        return all;
    QSet<QString> seen;
    for (const MessageSummary &m : std::as_const(all))
        seen.insert(m.messageId);
    // The first answer's length is the only offset we can trust: ids already seen in a later
    // page (the folder changed meanwhile) are skipped, not counted twice.
    int offset = int(all.size());
    while (total < 0 || all.size() < total) {
        TQueryParams params = query.params;
        params.append({QStringLiteral("limit"), QString::number(pages.pageSize)});
        params.append({QStringLiteral("offset"), QString::number(offset)});
        const QJsonValue answer = pages.fetch(params);
        const QVector<MessageSummary> page = readMessageList(answer);
        int added = 0;
        for (const MessageSummary &m : page) {
            if (seen.contains(m.messageId))
                continue;
            seen.insert(m.messageId);
            all.append(m);
            ++added;
        }
        if (added == 0)
            break;
        // The latest answer knows best how many there are now.
        const qint64 now = answertotal(answer);
        if (now >= 0)
            total = now;
        offset += int(page.size());
        if (pages.progress)
            pages.progress(int(all.size()), total);
    }
    return all;
}
