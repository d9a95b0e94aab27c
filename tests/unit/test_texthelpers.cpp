// The shared text and file helpers, as tables of cases.

#include "storage/fvar.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A non-breaking space, which the cases below show is never treated as a blank.
const QString kNbsp = QString(QChar(0x00A0));

void touch(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

} // namespace

class TestTextHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void extractemail_data();
    void extractemail();
    void isvalidemail_data();
    void isvalidemail();
    void isvalidemaillist_data();
    void isvalidemaillist();
    void quotedisplayname_data();
    void quotedisplayname();
    void base64url();
    void safefilename_data();
    void safefilename();
    void safefilenameEmpty();
    void randomletters();
    void deletemailbox();
    void deletedirtree();
    void getappversion();
};

// The cases agree with this rule: take the text after the first '<' up to the next '>', dropping
// blanks only at its start; without brackets, trim the whole text.
void TestTextHelpers::extractemail_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("name and address") << "Jan Kowalski <jan@example.pl>"
                                      << "jan@example.pl";
    QTest::newRow("blanks after <") << "X < \tjan@example.pl>"
                                    << "jan@example.pl";
    // Only the blanks right after '<' are dropped, so the blank before '>' stays in the result.
    QTest::newRow("blank before > stays") << "X <jan@example.pl >"
                                          << "jan@example.pl ";
    QTest::newRow("first of two") << "<a@b.pl> <c@d.pl>"
                                  << "a@b.pl";
    QTest::newRow("no brackets, trimmed") << " \t jan@example.pl \r\n"
                                          << "jan@example.pl";
    // Nothing between the brackets, so the input comes back as it was.
    QTest::newRow("empty brackets") << "<>"
                                    << "<>";
    QTest::newRow("non-breaking space is no blank") << "<" + kNbsp + "a@b.pl>" << kNbsp + "a@b.pl";
}

void TestTextHelpers::extractemail()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(::extractemail(in), out);
}

// An address is accepted alone or inside angle brackets, with blanks around it. Both parts allow
// only ASCII letters, digits, '.', '-' and '_', exactly one '@' is allowed, and the domain needs a
// dot and a final part of at least two letters.
void TestTextHelpers::isvalidemail_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "jan@example.pl" << true;
    QTest::newRow("mixed parts") << "j.a-n_9@sub-1.ex_ample.pl" << true;
    QTest::newRow("surrounded by blanks") << "  jan@example.pl\t" << true;
    QTest::newRow("in brackets") << "Jan <jan@example.pl>" << true;
    QTest::newRow("blank before >") << "Jan <jan@example.pl >" << false;
    QTest::newRow("domain without dot") << "jan@localhost" << false;
    QTest::newRow("one-letter end") << "jan@example.p" << false;
    QTest::newRow("polish letter") << QString::fromUtf8("jaś@example.pl") << false;
    QTest::newRow("polish letter in domain") << QString::fromUtf8("jan@łódź.pl") << false;
    QTest::newRow("blank inside") << "ja n@example.pl" << false;
    QTest::newRow("non-breaking space inside") << "ja" + kNbsp + "n@example.pl" << false;
    QTest::newRow("two @") << "a@b@example.pl" << false;
    QTest::newRow("empty") << "" << false;
    // "$" alone would let a final line feed through into a mail header.
    QTest::newRow("line feed before >") << "<jan@example.pl\n>" << false;
}

void TestTextHelpers::isvalidemail()
{
    QFETCH(QString, in);
    QFETCH(bool, valid);
    QCOMPARE(::isvalidemail(in), valid);
}

// An empty list is valid, but blanks alone are not. Entries are split on commas only, every entry
// must be a valid address, and an empty entry fails the whole list.
void TestTextHelpers::isvalidemaillist_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<bool>("valid");
    QTest::newRow("empty") << "" << true;
    QTest::newRow("blanks only") << "   " << false;
    QTest::newRow("one") << "a@example.pl" << true;
    QTest::newRow("comma and blank") << "a@example.pl, Bo <b@example.pl>" << true;
    QTest::newRow("semicolon") << "a@example.pl;b@example.pl" << false;
    QTest::newRow("final comma") << "a@example.pl," << false;
    QTest::newRow("two commas") << "a@example.pl,,b@example.pl" << false;
    QTest::newRow("second bad") << "a@example.pl, b@example" << false;
}

void TestTextHelpers::isvalidemaillist()
{
    QFETCH(QString, in);
    QFETCH(bool, valid);
    QCOMPARE(::isvalidemaillist(in), valid);
}

// The name is trimmed first and the listed punctuation is then dropped. The result is wrapped in
// double quotes when anything other than ASCII letters, digits, blanks, apostrophes or hyphens is
// left, such as a Polish letter, '!', '#', a tab or a non-breaking space.
void TestTextHelpers::quotedisplayname_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("parenthesised surname") << "  Jan (Kowalski) "
                                           << "Jan Kowalski";
    QTest::newRow("comma removed") << "Kowalski, Jan"
                                   << "Kowalski Jan";
    QTest::newRow("apostrophe and hyphen") << "Anne O'Neil-Smith"
                                           << "Anne O'Neil-Smith";
    QTest::newRow("polish letter") << QString::fromUtf8("Paweł") << QString::fromUtf8("\"Paweł\"");
    QTest::newRow("exclamation") << "Hej!"
                                 << "\"Hej!\"";
    QTest::newRow("hash") << "Dział #2" << QString::fromUtf8("\"Dział #2\"");
    QTest::newRow("tab inside") << "Jan\tK"
                                << "\"Jan\tK\"";
    QTest::newRow("non-breaking space") << "Jan" + kNbsp + "K"
                                        << "\"Jan" + kNbsp + "K\"";
    // Every character of this list is dropped, the double quote and the backslash included.
    QTest::newRow("removal list") << "a()<>[]{}.,;:\\@\"b"
                                  << "ab";
    // Trimming happens before removal, so "Jan <>" loses its brackets but keeps the blank in front
    // of them.
    QTest::newRow("not trimmed again") << "Jan <>"
                                       << "Jan ";
}

void TestTextHelpers::quotedisplayname()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(::quotedisplayname(in), out);
}

void TestTextHelpers::base64url()
{
    // '+' becomes '-', '/' becomes '_', and CR, LF and the '=' padding are dropped.
    QCOMPARE(::base64url(QStringLiteral("ab+c/d\r\nef+/==")), QStringLiteral("ab-c_def-_"));
    // Agrees with Qt's own encoder for the same bytes.
    const QByteArray bytes("\xfb\xff\xbf\x00\x10\x83 tekst", 12);
    // The explicit length of 12 keeps the embedded zero byte and the bytes after it. The result
    // must equal Qt's URL-safe encoding with padding left out.
    QCOMPARE(::base64url(QString::fromLatin1(bytes.toBase64())),
             QString::fromLatin1(
                 bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
}

// Each of the nine listed characters and each control character becomes the replacement. The cases
// agree with turning each ".." into two replacements, then trimming trailing dots and blanks:
// "..." gives "__." and then "__".
void TestTextHelpers::safefilename_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("colon and question mark") << "Pismo: co?.pdf"
                                             << "Pismo_ co_.pdf";
    QTest::newRow("all nine") << "a\"*/:<>?\\|b"
                              << "a_________b";
    QTest::newRow("control chars") << QString("a") + QChar(1) + QChar(31) + "b"
                                   << "a__b";
    QTest::newRow("three dots at end") << "nazwa..."
                                       << "nazwa__";
    QTest::newRow("three dots") << "..."
                                << "__";
    QTest::newRow("double dot inside") << "a..b"
                                       << "a__b";
    QTest::newRow("trailing dots") << "  raport.  "
                                   << "raport";
    QTest::newRow("polish kept") << QString::fromUtf8("Zażółć.txt")
                                 << QString::fromUtf8("Zażółć.txt");
    // The result is capped at 255 characters.
    QTest::newRow("cut to 255") << QString(300, QLatin1Char('a')) << QString(255, QLatin1Char('a'));
    // A name cut for the file system keeps its extension; the stem gives way.
    QTest::newRow("cut keeps the extension")
        << QString(300, QLatin1Char('a')) + ".pdf" << QString(251, QLatin1Char('a')) + ".pdf";
    // Only the last extension is kept: 247 + 8 for ".desktop" = 255, and ".pdf" is cut away with
    // the stem.
    QTest::newRow("cut keeps the last extension") << QString(300, QLatin1Char('a')) + ".pdf.desktop"
                                                  << QString(247, QLatin1Char('a')) + ".desktop";
    // The trailing dots go first, so ".pdf" is the extension kept beside 251 characters of stem.
    QTest::newRow("cut keeps the extension before dots at the end")
        << QString(300, QLatin1Char('a')) + ".pdf.." << QString(251, QLatin1Char('a')) + ".pdf";
    // An extension too long to keep is cut like the rest of the name: 2 + 253 = 255.
    QTest::newRow("an overlong extension is part of the name")
        << "a." + QString(300, QLatin1Char('b')) << "a." + QString(253, QLatin1Char('b'));
    // The input is 250 + 4 UTF-16 units for the two emoji + 4 = 258. The stem may keep 251 units,
    // which would end on half of the first emoji, so that emoji goes as well and 254 characters
    // remain.
    QTest::newRow("cut never parts a surrogate pair")
        << QString(250, QLatin1Char('a')) + QString::fromUtf8("😀😀") + ".pdf"
        << QString(250, QLatin1Char('a')) + ".pdf";
}

void TestTextHelpers::safefilename()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(::safefilename(in, QLatin1Char('_')), out);
}

void TestTextHelpers::safefilenameEmpty()
{
    // An input that is empty after cleaning becomes "file_" followed by decimal digits.
    static const QRegularExpression re(QStringLiteral("^file_\\d+$"));
    // Blanks only, a lone dot and a null string all clean down to nothing.
    for (const QString &in : {QStringLiteral("   "), QStringLiteral("."), QString()}) {
        const QString out = ::safefilename(in, QLatin1Char('_'));
        QVERIFY2(re.match(out).hasMatch(), qPrintable(out));
        // `mid(5)` skips "file_". The number must fit in 32 bits unsigned.
        QVERIFY(out.mid(5).toULongLong() <= 0xFFFFFFFFull);
    }
}

void TestTextHelpers::randomletters()
{
    QCOMPARE(::randomletters(0), QString());
    const QString s = ::randomletters(2000);
    static const QRegularExpression re(QStringLiteral("^[a-z]{2000}$"));
    QVERIFY(re.match(s).hasMatch());
    // With 2000 draws, missing either end letter is very unlikely, so this checks that the whole
    // range a–z is used.
    QVERIFY(s.contains(QLatin1Char('a')) && s.contains(QLatin1Char('z')));
}

void TestTextHelpers::deletemailbox()
{
    QVector<TSkrzynka> boxes(3);
    for (int i = 0; i < 3; ++i) {
        boxes[i].name = QString::number(i);
        boxes[i].token = QStringLiteral("t%1").arg(i);
    }
    ::deletemailbox(boxes, 3);
    ::deletemailbox(boxes, -1);
    QCOMPARE(boxes.size(), 3);
    ::deletemailbox(boxes, 1);
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes[0].name, QStringLiteral("0"));
    QCOMPARE(boxes[1].name, QStringLiteral("2"));
    QCOMPARE(boxes[1].token, QStringLiteral("t2")); // whole records move
}

void TestTextHelpers::deletedirtree()
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + QStringLiteral("/drzewo");
    QVERIFY(QDir().mkpath(root + QStringLiteral("/a/b")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/.ukryty")));
    touch(root + QStringLiteral("/plik.txt"));
    touch(root + QStringLiteral("/.ukryty/.plik"));
    touch(root + QStringLiteral("/a/b/c.pdf"));
    // A link to a folder outside the tree: removed, never followed.
    const QString outside = tmp.path() + QStringLiteral("/poza");
    QVERIFY(QDir().mkpath(outside));
    touch(outside + QStringLiteral("/cenny.txt"));
    QVERIFY(QFile::link(outside, root + QStringLiteral("/a/link")));

    ::deletedirtree(root);
    QVERIFY(!QFileInfo::exists(root));
    // The link is removed without being followed, so the file it pointed to stays.
    QVERIFY(QFile::exists(outside + QStringLiteral("/cenny.txt")));
    ::deletedirtree(root); // missing folder: nothing happens
}

void TestTextHelpers::getappversion()
{
    const QString v = ::getappversion();
    // The version is only major and minor from the build macros, with a single dot.
    QCOMPARE(v, QStringLiteral("%1.%2").arg(TARNVEL_VERSION_MAJOR).arg(TARNVEL_VERSION_MINOR));
    QCOMPARE(v.count(QLatin1Char('.')), 1);
}

QTEST_GUILESS_MAIN(TestTextHelpers)
#include "test_texthelpers.moc"
