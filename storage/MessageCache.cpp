#include "storage/MessageCache.h"

#include "storage/Tf1.h"

std::optional<QString> cachedmessage(SqlDb &db, int mbox_idx, const QString &msg_id)
{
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
