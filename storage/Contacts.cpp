/*
 * Runs the contacts table's four statements. Each passes the user's values as named parameters,
 * never inside the SQL text.
 */
#include "storage/Contacts.h"

QVector<Contact> listcontacts(SqlDb &db)
{
    QStringList columns;
    const QVector<SqlRow> rows =
        db.query(QStringLiteral("SELECT * FROM contacts order by id asc"), {}, &columns);
    // Columns by name: the table's column order is not ours to rely on with "*".
    const qsizetype idCol = columns.indexOf(QStringLiteral("id"));
    const qsizetype nameCol = columns.indexOf(QStringLiteral("name"));
    const qsizetype emailCol = columns.indexOf(QStringLiteral("email"));
    QVector<Contact> out;
    out.reserve(rows.size());
    // Each row becomes one Contact, in id order. The id is read as 64-bit to match the qint64 that
    // updatecontact and deletecontact take.
    for (const SqlRow &r : rows)
        out.append({r.value(idCol).toLongLong(), r.value(nameCol).toString(),
                    r.value(emailCol).toString()});
    return out;
}

void addcontact(SqlDb &db, const QString &name, const QString &email)
{
    // No id is given, so the database assigns one; this call does not return it, and the caller
    // learns it only by listing the contacts again.
    db.exec(QStringLiteral("INSERT INTO contacts (name, email) values (:name,:email)"),
            {{QStringLiteral("name"), name}, {QStringLiteral("email"), email}});
}

void updatecontact(SqlDb &db, qint64 id, const QString &name, const QString &email)
{
    // This code checks no count of affected rows, so an id that matches no row goes unnoticed
    // here.
    db.exec(QStringLiteral("UPDATE contacts SET name = :name, email = :email WHERE id = :id"),
            {{QStringLiteral("name"), name},
             {QStringLiteral("email"), email},
             {QStringLiteral("id"), id}});
}

void deletecontact(SqlDb &db, qint64 id)
{
    db.exec(QStringLiteral("DELETE FROM contacts where id = :id"), {{QStringLiteral("id"), id}});
}
