/*
 * Writes and reads forward_log. insertforwardlog appends one attempt as text values,
 * forwardhistory lists one message's attempts with running numbers, and forwardedmarks tells which
 * listed messages have a result like "ok". forwardedmarks works through the sgrid_tmp scratch
 * table inside one transaction, so its clear, fill and query all see the same contents.
 */
#include "storage/ForwardLog.h"

#include <QDateTime>

QString forwardlogtime(const QDateTime &local)
{
    // The fields are zero-padded with the largest first, so these texts sort in time order as
    // plain strings.
    return local.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

void insertforwardlog(SqlDb &db, const QString &log_dt, const QString &msg_id,
                      const QString &from_e, const QString &to_e, const QString &send_res)
{
    db.exec(QStringLiteral("INSERT INTO forward_log (log_dt, msg_id, from_e, to_e,send_res) "
                           "VALUES (:log_dt, :msg_id, :from_e, :to_e, :send_res)"),
            {{QStringLiteral("log_dt"), log_dt},
             {QStringLiteral("msg_id"), msg_id},
             {QStringLiteral("from_e"), from_e},
             {QStringLiteral("to_e"), to_e},
             {QStringLiteral("send_res"), send_res}});
}

QVector<Tfwd_rec> forwardhistory(SqlDb &db, const QString &msgId)
{
    // An exact match: with LIKE, an identifier holding "_" or "%", or differing only in
    // letter case, would show another message's forwards.
    const QVector<SqlRow> rows = db.query(
        QStringLiteral("SELECT log_dt, from_e, to_e, send_res FROM forward_log WHERE msg_id = "
                       ":msgid order by id asc"),
        {{QStringLiteral("msgid"), msgId}});
    QVector<Tfwd_rec> history;
    history.reserve(rows.size());
    for (const SqlRow &r : rows) {
        Tfwd_rec rec;
        // Numbered from the rows as they come back: the third logged attempt gets 3 whatever its
        // key in the table.
        rec.id = int(history.size()) + 1;
        rec.log_dt = r.value(0).toString();
        rec.from_e = r.value(1).toString();
        rec.to_e = r.value(2).toString();
        rec.send_res = r.value(3).toString();
        history.append(rec);
    }
    return history;
}

QVector<QPair<int, int>> forwardedmarks(SqlDb &db, const QStringList &msgIds)
{
    QVector<QPair<int, int>> marks;
    inTransaction(db, [&] {
        // Cleared first so that rows left by an earlier call never reach the query below.
        db.exec(QStringLiteral("DELETE FROM sgrid_tmp"));
        // One prepared statement run for every row: the array insert of the scratch table.
        const QString insert = QStringLiteral(
            "INSERT INTO sgrid_tmp (row_idx, msg_id_tmp) VALUES (:row_idx, :msg_id_tmp)");
        // row_idx starts at 1, so msgIds[0] is list row 1 and the result's first number matches
        // the caller's row.
        for (int i = 0; i < msgIds.size(); ++i)
            db.exec(insert, {{QStringLiteral("row_idx"), qint64(i + 1)},
                             {QStringLiteral("msg_id_tmp"), msgIds.at(i)}});
        // Each scratch row gives its index, its identifier, and 1 when some logged attempt for
        // that identifier has a send_res like "ok", otherwise 0.
        const QVector<SqlRow> rows = db.query(QStringLiteral(
            "SELECT  tmp.row_idx,  tmp.msg_id_tmp,  CASE    WHEN tmp.msg_id_tmp IN (SELECT "
            "msg_id FROM forward_log where send_res like \"ok\") THEN 1    ELSE 0  END AS "
            "is_in_log FROM sgrid_tmp tmp"));
        marks.reserve(rows.size());
        // Only the row index and the flag are kept; column 1, the identifier, is dropped.
        for (const SqlRow &r : rows)
            marks.append({r.value(0).toInt(), r.value(2).toInt()});
    });
    return marks;
}
