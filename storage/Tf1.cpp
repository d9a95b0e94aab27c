/*
 * Sets up and maintains the data database on Tf1's connection: it opens the database with the
 * stored key, creates any missing tables, and deletes message-cache rows older than 90 days on a
 * time scale that counts local wall-clock time as UTC.
 */
#include "Tf1.h"

#include "fvar.h"

#include <QDateTime>

qint64 localepochseconds()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Adding the offset counts local time as UTC: at UTC+2, 12:00 local gives the seconds of 12:00
    // UTC.
    return now.toSecsSinceEpoch() + now.offsetFromUtc();
}

void createdatatables(SqlDb &db)
{
    db.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS sgrid_tmp (row_idx INTEGER, msg_id_tmp TEXT);"));
    db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS forward_log (id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "log_dt TEXT, msg_id TEXT, from_e TEXT, to_e TEXT, send_res TEXT);"));
    db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS msg_cache (id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "dt_epoch INTEGER, mbox_idx INTEGER, msg_id TEXT, msg_data TEXT);"));
    db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS contacts (id INTEGER PRIMARY KEY AUTOINCREMENT, name "
        "TEXT, email TEXT);"));
}

void Tf1::connectmaindb()
{
    // The connection is closed first, and CREATE TABLE IF NOT EXISTS makes repeated calls harmless
    // on an existing file.
    FDConnection1.close();
    try {
        FDConnection1.open(maindbfile, getdbkey());
        createdatatables(FDConnection1);
    } catch (...) {
        // Left open, the file could not be deleted by a storage reset on every platform.
        FDConnection1.close();
        throw;
    }
}

void Tf1::purgecache()
{
    // 7,776,000 seconds is 90 × 86,400, so rows whose dt_epoch lies more than 90 days before
    // localepochseconds() are deleted.
    const qint32 limit = qint32(localepochseconds() - 7776000);
    FDConnection1.exec(QStringLiteral("DELETE FROM msg_cache where dt_epoch < :datagran"),
                       {{QStringLiteral("datagran"), limit}});
}
