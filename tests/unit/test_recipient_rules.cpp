// How picked contacts join an address list, and the order and texts of the recipients' checks.

#include "forward/RecipientRules.h"

#include <QtTest>

// Checks how appendpick and trimpicked add a contact chosen from the address book to a To field,
// and how checkrecipients validates the To and Cc fields. Every pick in these tests goes through
// trimpicked, which strips spaces, commas and semicolons from both ends, so the result is the text
// the field holds once the book closes. Picks are also fed to checkrecipients: a real entry's pick
// must pass, and the empty row's pick must be refused on To. The check cases fix which field is
// reported first and with which message.
class TestRecipientRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pickingJoinsTheList_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("empty field") << ""
                                     << "Jan <jan@example.pl>";
        QTest::newRow("one address") << "a@example.pl"
                                     << "a@example.pl, Jan <jan@example.pl>";
        QTest::newRow("ragged ends") << " ;,a@example.pl; ,"
                                     << "a@example.pl; ,, Jan <jan@example.pl>";
    }
    void pickingJoinsTheList()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QCOMPARE(
            trimpicked(appendpick(before, QStringLiteral("Jan"), QStringLiteral("jan@example.pl"))),
            after);
    }

    // The book keeps addresses as typed and names cleaned by quotedisplayname(), or older ones
    // as they were: whatever the pair, the pick is one item the check accepts.
    void pickingOneBookEntry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("picked");
        // The book's name replaces the name typed inside the address, and only the bracketed
        // address is kept.
        QTest::newRow("address typed with a name of its own") << "Kopia"
                                                              << "Dział Kopii <kopia@example.pl>"
                                                              << "Kopia <kopia@example.pl>";
        // With no name in the book, the typed address goes in whole, its own name included.
        QTest::newRow("no name in the book: the typed one") << ""
                                                            << "Dział Kopii <kopia@example.pl>"
                                                            << "Dział Kopii <kopia@example.pl>";
        QTest::newRow("quoted name") << "\"Łucja Nowak\""
                                     << "l@example.pl"
                                     << "\"Łucja Nowak\" <l@example.pl>";
        // A comma inside a name would split the list, so such a name comes out quoted.
        QTest::newRow("older name with a comma") << "Nowak, Ewa"
                                                 << "e@example.pl"
                                                 << "\"Nowak, Ewa\" <e@example.pl>";
        // Blanks around the address are dropped before it goes between the brackets.
        QTest::newRow("blanks around the address") << "Jan"
                                                   << " jan@example.pl "
                                                   << "Jan <jan@example.pl>";
    }
    void pickingOneBookEntry()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, picked);
        const QString to = trimpicked(appendpick(QStringLiteral("a@b.pl"), name, email));
        QCOMPARE(to, QStringLiteral("a@b.pl, ") + picked);
        // An empty Cc is no error, so None here means the picked To passed.
        QCOMPARE(int(checkrecipients(to, {}).field), int(RecipientField::None));
    }

    // An empty row of the book picks an entry the check refuses.
    void pickingTheEmptyRow()
    {
        const QString to = trimpicked(appendpick({}, {}, {}));
        // An empty name and address still give the brackets, and "<>" is refused as To.
        QCOMPARE(to, QStringLiteral("<>"));
        QCOMPARE(int(checkrecipients(to, {}).field), int(RecipientField::To));
    }

    void twoPicksInARow()
    {
        QString to = trimpicked(appendpick({}, QStringLiteral("Jan"), QStringLiteral("j@a.pl")));
        to = trimpicked(appendpick(to, QStringLiteral("\"Ewa Łój\""), QStringLiteral("e@a.pl")));
        // A second pick is added after a comma, and the quoted name with a space keeps its quotes.
        QCOMPARE(to, QStringLiteral("Jan <j@a.pl>, \"Ewa Łój\" <e@a.pl>"));
    }

    // Closing the book without a pick still trims the three characters at both ends only.
    void noPickOnlyTrims()
    {
        QCOMPARE(trimpicked(QStringLiteral(" ,; a@b.pl;c@d.pl ,;")),
                 QStringLiteral("a@b.pl;c@d.pl"));
        // A field holding only separators trims to empty.
        QCOMPARE(trimpicked(QStringLiteral(" ;, ")), QString());
    }

    void checksInOrder_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("cc");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("message");
        const QString empty = QStringLiteral("Pole \"Obiorca\" nie może być puste.");
        const QString badTo =
            QStringLiteral("Niepoprawna składnia adresu email w polu \"Obiorca\".");
        const QString badCc =
            QStringLiteral("Niepoprawna składnia adresu email w polu \"Kopa dla\".");
        const int none = int(RecipientField::None);
        const int to = int(RecipientField::To);
        const int cc = int(RecipientField::Cc);
        // To is checked first, so an empty To is reported even when Cc is bad as well.
        QTest::newRow("empty to, bad cc") << ""
                                          << "x;" << to << empty;
        // A To of only blanks and tabs counts as empty, not as bad syntax.
        QTest::newRow("blank to") << " \t "
                                  << "" << to << empty;
        // A semicolon is not accepted as a list separator here, unlike a comma.
        QTest::newRow("semicolons") << "a@b.pl; c@d.pl"
                                    << "" << to << badTo;
        QTest::newRow("final comma") << "a@b.pl,"
                                     << "" << to << badTo;
        // Both fields are bad, but only the To error is reported.
        QTest::newRow("bad to before bad cc") << "a@b"
                                              << "c@d" << to << badTo;
        // An empty item between two commas makes Cc fail.
        QTest::newRow("bad cc") << "a@b.pl"
                                << "Ewa <e@d.pl>,,x@y.pl" << cc << badCc;
        // The nested-bracket form is refused, which is why a pick replaces the typed name instead
        // of wrapping it.
        QTest::newRow("brackets in brackets") << "Kopia <Dział Kopii <kopia@example.pl>>"
                                              << "" << to << badTo;
        // Commas and a named address pass, and a passing check carries an empty message.
        QTest::newRow("commas") << "a@b.pl, Jan <c@d.pl>"
                                << "" << none << "";
        QTest::newRow("with cc") << "a@b.pl"
                                 << "c@d.pl, e@f.pl" << none << "";
    }
    void checksInOrder()
    {
        QFETCH(QString, to);
        QFETCH(QString, cc);
        QFETCH(int, field);
        QFETCH(QString, message);
        // The field and the message are compared together, so each refusal must name its field and
        // give its text.
        const RecipientsCheck check = checkrecipients(to, cc);
        QCOMPARE(int(check.field), field);
        QCOMPARE(check.message, message);
    }
};

QTEST_GUILESS_MAIN(TestRecipientRules)
#include "test_recipient_rules.moc"
