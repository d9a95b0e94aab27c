#pragma once
// The address book's statements on the data database.

#include "storage/SqlDb.h"

#include <QString>
#include <QVector>

struct Contact
{
    qint64 id = 0;
    QString name;
    QString email;
};

// Every contact, oldest first.
QVector<Contact> listcontacts(SqlDb &db);
void addcontact(SqlDb &db, const QString &name, const QString &email);
void updatecontact(SqlDb &db, qint64 id, const QString &name, const QString &email);
void deletecontact(SqlDb &db, qint64 id);
