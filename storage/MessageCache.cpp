/*
 * Reads and writes msg_cache rows keyed by mailbox index and message identifier, and renumbers
 * those indexes when the mailbox list changes. Every fetch appends a row rather than replacing
 * one, so the reader takes the row with the highest id.
 */
#include "storage/MessageCache.h"

#include "storage/Tf1.h"

#include <QStringList>

std::optional<QString> cachedmessage(SqlDb &db, int mbox_idx, const QString &msg_id)
{
    // Equality on both keys, and the newest row wins when one message has been fetched several
    // times.
    const QVector<SqlRow> rows = db.query(
        QStringLiteral("SELECT msg_data FROM msg_cache WHERE mbox_idx = :mbox_idx AND msg_id = "
                       ":msg_id ORDER BY id DESC LIMIT 1"),
        {{QStringLiteral("mbox_idx"), mbox_idx}, {QStringLiteral("msg_id"), msg_id}});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().value(0).toString();
}

void cachemessage(SqlDb &db, int mbox_idx, const QString &msg_id, const QString &msg_data)
{
    db.exec(QStringLiteral("INSERT INTO msg_cache (dt_epoch, mbox_idx, msg_id, msg_data) VALUES "
                           "(:dt_epoch, :mbox_idx, :msg_id, :msg_data)"),
            {{QStringLiteral("dt_epoch"), localepochseconds()},
             {QStringLiteral("mbox_idx"), mbox_idx},
             {QStringLiteral("msg_id"), msg_id},
             {QStringLiteral("msg_data"), msg_data}});
}

void remapcachemailboxes(SqlDb &db, const QVector<int> &map)
{
    QStringList gone, moved;
    // Example: map [1, -1, 0] deletes the rows of index 1 and, in one CASE, turns 0 into 1 and 2
    // into 0.
    for (int i = 0; i < map.size(); ++i) {
        if (map[i] < 0)
            gone << QString::number(i);
        else if (map[i] != i)
            moved << QStringLiteral("WHEN %1 THEN %2").arg(i).arg(map[i]);
    }
    // When nothing is gone or moved, no transaction is opened.
    if (gone.isEmpty() && moved.isEmpty())
        return;
    // One statement for the moves: done one by one, a row moved onto index k could be moved
    // again by the next step for k.
    inTransaction(db, [&] {
        // The numbers are written into the SQL text; they come only from int indexes and map
        // values.
        if (!gone.isEmpty())
            db.exec(QStringLiteral("DELETE FROM msg_cache WHERE mbox_idx IN (%1)")
                        .arg(gone.join(QLatin1Char(','))));
        // The delete runs first. With map [-1, 0], updating first would move index 1 onto 0, and
        // the delete would then remove those moved rows.
        if (!moved.isEmpty())
            db.exec(QStringLiteral("UPDATE msg_cache SET mbox_idx = CASE mbox_idx %1 ELSE "
                                   "mbox_idx END")
                        .arg(moved.join(QLatin1Char(' '))));
    });
}
