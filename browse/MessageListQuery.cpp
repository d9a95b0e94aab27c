#include "browse/MessageListQuery.h"

#include <QSet>

TMessageListQuery msglistquery;

TMessageListQuery folderquery(const QString &address, const QString &mailboxName, int mbox_idx,
                              const QString &labeln, const QString &plname, qint64 total)
{
    TMessageListQuery q;
    q.caption = QStringLiteral("Skrzynka: ") + mailboxName + QStringLiteral(", folder: ") + plname;
    q.url = resourceMessages(address);
    q.mbox_idx = mbox_idx;
    q.params = paramsMessages(labeln);
    q.method = QStringLiteral("get");
    q.allboxes = false;
    q.total = total;
    return q;
}

QVector<MessageSummary> readwholefolder(const QJsonValue &firstAnswer,
                                        const TMessageListQuery &query, const FolderPages &pages)
{
    QVector<MessageSummary> all = readMessageList(firstAnswer);
    if (query.total <= all.size() || !pages.fetch || pages.pageSize <= 0)
        return all;
    QSet<QString> seen;
    for (const MessageSummary &m : std::as_const(all))
        seen.insert(m.messageId);
    // The first answer's length is the only offset we can trust: ids already seen in a later
    // page (the folder changed meanwhile) are skipped, not counted twice.
    int offset = int(all.size());
    while (all.size() < query.total) {
        TQueryParams params = query.params;
        params.append({QStringLiteral("limit"), QString::number(pages.pageSize)});
        params.append({QStringLiteral("offset"), QString::number(offset)});
        const QVector<MessageSummary> page = readMessageList(pages.fetch(params));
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
        offset += int(page.size());
        if (pages.progress)
            pages.progress(int(all.size()), query.total);
    }
    return all;
}
