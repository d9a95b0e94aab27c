// The one address parser, as a table of the shapes users type into the address book, the
// recipients dialog and the mailbox editor; the checks of all three and the sender read lists
// through it, so a row here holds for each of them.

#include "storage/MailAddressList.h"
#include "storage/fvar.h"

#include <QtTest>

namespace {

// Stands for a refused text, so refusal can be told apart from any accepted list: each accepted
// item contains '|', and an accepted empty list shows as "".
const QString kRefused = QStringLiteral("REFUSED");

// "name|address" items joined by " ; ", or REFUSED.
QString shown(const std::optional<QList<MailAddress>> &list)
{
    // An empty optional means the whole text was refused. An accepted list with no items falls
    // through and yields "", which is how the "empty text" row differs from "blanks only".
    if (!list)
        return kRefused;
    QStringList items;
    for (const MailAddress &a : *list)
        items << a.name + QLatin1Char('|') + a.address;
    return items.join(QStringLiteral(" ; "));
}

} // namespace

class TestMailAddresses : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lists_data()
    {
        // "text" is what the user typed. "parsed" is what shown() must give for it, or kRefused.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("parsed");
        // Accepted.
        QTest::newRow("bare address") << "jan@example.pl"
                                      << "|jan@example.pl";
        QTest::newRow("blanks and tabs around") << " \t jan@example.pl \t"
                                                << "|jan@example.pl";
        QTest::newRow("name and address") << "Jan Kowalski <jan@example.pl>"
                                          << "Jan Kowalski|jan@example.pl";
        QTest::newRow("Polish letters in the name")
            << "Dział Kopii <kopia@example.pl>"
            << QString::fromUtf8("Dział Kopii|kopia@example.pl");
        QTest::newRow("brackets without a name") << "<jan@example.pl>"
                                                 << "|jan@example.pl";
        QTest::newRow("blanks after <") << "Jan <  jan@example.pl>"
                                        << "Jan|jan@example.pl";
        // The comma inside the quotes belongs to the name. Only the comma after '>' separates
        // entries, so this gives two items.
        QTest::newRow("quoted name with a comma") << "\"Kowalski, Jan\" <jan@a.pl>, ewa@b.pl"
                                                  << "Kowalski, Jan|jan@a.pl ; |ewa@b.pl";
        // Inside quotes, a backslash before a quote is dropped on reading, so \" becomes a plain
        // quote in the name.
        QTest::newRow("quoted Polish name, escaped quotes")
            << "\"Urząd \\\"Stary\\\", Łódź\" <u@a.pl>"
            << QString::fromUtf8("Urząd \"Stary\", Łódź|u@a.pl");
        QTest::newRow("list by commas, blanks anywhere around") << "a@b.pl,Jan <c@d.pl> ,  e@f.pl"
                                                                << "|a@b.pl ; Jan|c@d.pl ; |e@f.pl";
        // An empty text is accepted with zero items. A text of only blanks (further down) is
        // refused.
        QTest::newRow("empty text: no recipients") << ""
                                                   << "";
        // Refused: what cannot be read whole.
        QTest::newRow("semicolons") << "a@b.pl; c@d.pl" << kRefused;
        QTest::newRow("semicolon before a named address")
            << "a@b.pl; Ewa <e@d.pl>" << kRefused; // a@b.pl would become a name
        QTest::newRow("forgotten comma") << "a@b.pl Ewa <e@d.pl>" << kRefused;
        QTest::newRow("brackets in brackets")
            << "Kopia <Dział Kopii <kopia@example.pl>>" << kRefused;
        QTest::newRow("stray >") << "kopia@example.pl>" << kRefused;
        QTest::newRow("unclosed <") << "Jan <jan@example.pl" << kRefused;
        QTest::newRow("text after >") << "Jan <jan@example.pl> x" << kRefused;
        QTest::newRow("two bracketed addresses") << "<a@b.pl> <c@d.pl>" << kRefused;
        QTest::newRow("empty brackets") << "Jan <>" << kRefused;
        // Blanks after '<' are skipped, but a blank before '>' refuses the whole text.
        QTest::newRow("blank before >") << "Jan <jan@example.pl >" << kRefused;
        QTest::newRow("unclosed quote") << "\"Jan <jan@a.pl>" << kRefused;
        QTest::newRow("quote inside a plain name") << "Jan \"K\" <jan@a.pl>" << kRefused;
        QTest::newRow("line break in the name") << "Jan\nKowalski <jan@a.pl>" << kRefused;
        QTest::newRow("Polish letter in the address") << "jaś@example.pl" << kRefused;
        QTest::newRow("blanks only") << "   " << kRefused;
        // An entry that is empty or blank anywhere in the list refuses the whole text, whether it
        // is in the middle, at the end or at the start.
        QTest::newRow("empty entry between") << "a@b.pl,,c@d.pl" << kRefused;
        QTest::newRow("final comma") << "a@b.pl," << kRefused;
        QTest::newRow("leading comma") << ", a@b.pl" << kRefused;
        QTest::newRow("blank entry") << "a@b.pl, ,c@d.pl" << kRefused;
    }
    void lists()
    {
        QFETCH(QString, text);
        QFETCH(QString, parsed);
        // The parser itself must give the expected items or refuse.
        QCOMPARE(shown(parseaddresslist(text)), parsed);
        // The book's, the dialog's and the editor's checks say the same.
        QCOMPARE(isvalidemaillist(text), parsed != kRefused);
        // The single-address check only gets texts without a comma. The empty text is excluded
        // too, since only the list check accepts it as no recipients.
        if (!text.contains(QLatin1Char(',')) && !text.isEmpty())
            QCOMPARE(isvalidemail(text), parsed != kRefused);
    }

    // A name and an address written as an item read back as the same name and address,
    // whatever the name holds.
    void formattedItemsReadBack_data()
    {
        // "name" goes into formatmailbox, "item" is its expected output, and "readName" is the
        // name parsing gives back.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("readName");
        QTest::newRow("plain") << "Jan"
                               << "Jan <a@b.pl>"
                               << "Jan";
        QTest::newRow("Polish") << "Dział Kopii"
                                << "Dział Kopii <a@b.pl>"
                                << "Dział Kopii";
        // A name already wrapped in quotes is not quoted a second time. On reading, the quotes
        // come off.
        QTest::newRow("already quoted stays") << "\"Ewa Łój\""
                                              << "\"Ewa Łój\" <a@b.pl>"
                                              << "Ewa Łój";
        QTest::newRow("comma") << "Kowalski, Jan"
                               << "\"Kowalski, Jan\" <a@b.pl>"
                               << "Kowalski, Jan";
        // The added quotes go around the name, and both the quote and the backslash inside it are
        // escaped with a backslash.
        QTest::newRow("quote and backslash") << "a\"b\\c"
                                             << "\"a\\\"b\\\\c\" <a@b.pl>"
                                             << "a\"b\\c";
        // A name holding '@' and ';' comes out quoted, so reading it back cannot split it or take
        // it for an address.
        QTest::newRow("at sign and semicolon") << "x@y; z"
                                               << "\"x@y; z\" <a@b.pl>"
                                               << "x@y; z";
        // An empty name still gives a blank before '<'. The row checks that this reads back with
        // no name.
        QTest::newRow("no name") << ""
                                 << " <a@b.pl>"
                                 << "";
    }
    void formattedItemsReadBack()
    {
        QFETCH(QString, name);
        QFETCH(QString, item);
        QFETCH(QString, readName);
        // The address is fixed, so only the name's formatting varies between rows.
        const QString written = formatmailbox(name, QStringLiteral("a@b.pl"));
        QCOMPARE(written, item);
        // The written item is read as the second entry after a comma. This shows that quoting
        // keeps commas and quotes in the name from splitting or ending the entry.
        QCOMPARE(shown(parseaddresslist(QStringLiteral("x@y.pl, ") + written)),
                 QStringLiteral("|x@y.pl ; ") + readName + QStringLiteral("|a@b.pl"));
    }
};

QTEST_GUILESS_MAIN(TestMailAddresses)
#include "test_mailaddresses.moc"
