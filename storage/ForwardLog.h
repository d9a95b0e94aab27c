#pragma once
// The forward log as the message list reads it.

#include "storage/SqlDb.h"

#include <QStringList>
#include <QVector>

// Which of the listed messages have a successful forward: one scratch-table fill and one
// query in one transaction, whatever the number of rows. msgIds[i] is the message of list
// row i + 1; the result maps list rows to 0 or 1 (rows the query did not give stay absent).
// A database error rolls the scratch table back and is raised.
QVector<QPair<int, int>> forwardedmarks(SqlDb &db, const QStringList &msgIds);
