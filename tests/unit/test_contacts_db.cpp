// The address book's statements against a real encrypted data database.

#include "storage/Contacts.h"
#include "storage/SqlDb.h"
#include "tests/support/TempStorage.h"

#include <QtTest>

class TestContactsDb : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempStorage> m_dir;
    SqlDb m_db;

    QStringList shown()
    {
        QStringList out;
        for (const Contact &c : listcontacts(m_db))
            out << QString::number(c.id) + '|' + c.name + '|' + c.email;
        return out;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<TempStorage>();
        m_db.open(m_dir->root() + QStringLiteral("/d.db"), QString(64, QLatin1Char('B')));
        m_db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS contacts (id INTEGER PRIMARY KEY "
                                 "AUTOINCREMENT, name TEXT, email TEXT);"));
    }
    void cleanup() { m_db.close(); }

    void emptyBook() { QVERIFY(listcontacts(m_db).isEmpty()); }

    // Texts go in exactly as given, quotes, diacritics and angle brackets included.
    void addEditDeleteTouchOnlyTheirRow()
    {
        addcontact(m_db, QStringLiteral("\"Łukasz Żak\""), QStringLiteral("lz@example.pl"));
        addcontact(m_db, QStringLiteral("Anna"), QStringLiteral("Anna <anna@example.pl>"));
        addcontact(m_db, QStringLiteral("Jan"), QStringLiteral("jan@example.pl"));
        QCOMPARE(shown(), QStringList({"1|\"Łukasz Żak\"|lz@example.pl",
                                       "2|Anna|Anna <anna@example.pl>", "3|Jan|jan@example.pl"}));

        updatecontact(m_db, 2, QStringLiteral("Anna Nowak"), QStringLiteral("an@example.pl"));
        deletecontact(m_db, 1);
        QCOMPARE(shown(), QStringList({"2|Anna Nowak|an@example.pl", "3|Jan|jan@example.pl"}));

        // A deleted key is not reused: a new contact comes last.
        addcontact(m_db, QStringLiteral("Ewa"), QStringLiteral("ewa@example.pl"));
        QCOMPARE(shown().last(), QStringLiteral("4|Ewa|ewa@example.pl"));
    }
};

QTEST_GUILESS_MAIN(TestContactsDb)
#include "test_contacts_db.moc"
