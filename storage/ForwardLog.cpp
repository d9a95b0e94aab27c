#include "storage/ForwardLog.h"

QVector<QPair<int, int>> forwardedmarks(SqlDb &db, const QStringList &msgIds)
{
    QVector<QPair<int, int>> marks;
    inTransaction(db, [&] {
        db.exec(QStringLiteral("DELETE FROM sgrid_tmp"));
        // One prepared statement run for every row: the array insert of the scratch table.
        const QString insert = QStringLiteral(
            "INSERT INTO sgrid_tmp (row_idx, msg_id_tmp) VALUES (:row_idx, :msg_id_tmp)");
        for (int i = 0; i < msgIds.size(); ++i)
            db.exec(insert, {{QStringLiteral("row_idx"), qint64(i + 1)},
                             {QStringLiteral("msg_id_tmp"), msgIds.at(i)}});
        const QVector<SqlRow> rows = db.query(QStringLiteral(
            "SELECT  tmp.row_idx,  tmp.msg_id_tmp,  CASE    WHEN tmp.msg_id_tmp IN (SELECT "
            "msg_id FROM forward_log where send_res like \"ok\") THEN 1    ELSE 0  END AS "
            "is_in_log FROM sgrid_tmp tmp"));
        marks.reserve(rows.size());
        for (const SqlRow &r : rows)
            marks.append({r.value(0).toInt(), r.value(2).toInt()});
    });
    return marks;
}
