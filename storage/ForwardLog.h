#pragma once
// The forward log: one row for every attempt to forward a message by e-mail, the marks the
// message list shows for it, and the history of one message.

#include "storage/SqlDb.h"

#include <QStringList>
#include <QVector>

class QDateTime;

// One line of a message's forward history.
struct Tfwd_rec
{
    int id = 0; // the line's running number from 1, not the table's key
    QString log_dt;
    QString msg_id; // left empty: the dialog shows one message only
    QString from_e;
    QString to_e;
    QString send_res;
};

// The log's time text: local wall-clock time as given, to the second.
QString forwardlogtime(const QDateTime &local);

// Appends one attempt; every value is stored as text. Runs in no transaction of its own.
// A database error is raised as StorageError.
void insertforwardlog(SqlDb &db, const QString &log_dt, const QString &msg_id,
                      const QString &from_e, const QString &to_e, const QString &send_res);

// Every attempt logged for exactly this message identifier, in the order of logging.
QVector<Tfwd_rec> forwardhistory(SqlDb &db, const QString &msgId);

// Which of the listed messages have a successful forward: one scratch-table fill and one
// query in one transaction, whatever the number of rows. msgIds[i] is the message of list
// row i + 1; the result maps list rows to 0 or 1 (rows the query did not give stay absent).
// A database error rolls the scratch table back and is raised.
QVector<QPair<int, int>> forwardedmarks(SqlDb &db, const QStringList &msgIds);
