// Attachment files: which names are written, which files are never opened, the private
// folder in the shared temporary folder, and files that reach their name only when complete.

#include "browse/AttachmentFiles.h"
#include "browse/PrivateFiles.h"
#include "storage/TarnvelError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString fromUtf8(const char *text)
{
    return QString::fromUtf8(text);
}

// QVERIFY returns only from this helper, so a failed open marks the test failed while the caller
// goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// An unreadable file gives a fixed marker, so a comparison with expected content fails instead of
// matching empty bytes.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// lstat reads a link's own mode, not its target's. The result keeps the permission bits with
// setuid, setgid and sticky, or is -1 when the path is missing.
int mode(const QString &path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

class TestAttachmentFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dangerousFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("byName");
        QTest::addColumn<bool>("dangerous");
        QTest::newRow("pdf") << "faktura.pdf" << QByteArray("%PDF-1.4") << false << false;
        QTest::newRow("upper-case script") << "skrypt.JS" << QByteArray() << true << true;
        QTest::newRow("archive") << "archiwum.7z" << QByteArray() << true << true;
        QTest::newRow("no dot") << "README" << QByteArray() << false << false;
        QTest::newRow("only the last dot counts")
            << "umowa.exe.pdf" << QByteArray() << false << false;
        QTest::newRow("macro document") << "raport.XLSM" << QByteArray() << true << true;
        QTest::newRow("desktop entry") << "pismo.desktop" << QByteArray() << true << true;
        QTest::newRow("AppImage") << "Czytnik.AppImage" << QByteArray() << true << true;
        QTest::newRow("installer") << "setup.run" << QByteArray() << true << true;
        QTest::newRow("package") << "narzedzie.deb" << QByteArray() << true << true;
        QTest::newRow("rpm") << "narzedzie.rpm" << QByteArray() << true << true;
        // Written as x.exe once the trailing dot and blank are gone.
        QTest::newRow("dot at the end") << "x.exe. " << QByteArray() << false << true;
        QTest::newRow("ELF under a harmless name") << "skan.pdf"
                                                   << QByteArray("\x7f"
                                                                 "ELF\x02\x01")
                                                   << false << true;
        QTest::newRow("script under a harmless name")
            << "notatki.txt" << QByteArray("#!/bin/sh\n") << false << true;
        QTest::newRow("Windows program under a harmless name")
            << "zdjecie.jpg" << QByteArray("MZ\x90") << false << true;
    }
    // isdanger judges the name alone. isdangerousfile also looks at the first bytes. Extensions
    // match whatever their case, and only the text after the last dot counts. A trailing dot and
    // blank are dropped, which makes "x.exe. " dangerous. An ELF, shebang or MZ start flags a file
    // with a harmless name.
    void dangerousFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, head);
        QFETCH(bool, byName);
        QFETCH(bool, dangerous);
        QCOMPARE(isdanger(name), byName);
        QCOMPARE(isdangerousfile(name, head), dangerous);
    }

    // At most 30 characters, cut in the middle so that the end of the name (what the file is)
    // stays in sight.
    void shortenedCaptions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        const QString a30(30, QLatin1Char('a'));
        QTest::newRow("30 shown whole") << a30 << a30;
        QTest::newRow("31 cut in the middle")
            << a30 + QLatin1Char('b') << QString(15, 'a') + fromUtf8("…") + QString(13, 'a') + "b";
        QTest::newRow("31 with an extension")
            << "pismo-z-urzedu-miasta-2024.docx" << fromUtf8("pismo-z-urzedu-…asta-2024.docx");
        QTest::newRow("program behind a document's extension")
            << "faktura-bardzo-dlugi-dokument.pdf.desktop"
            << fromUtf8("faktura-bardzo-…nt.pdf.desktop");
        QTest::newRow("no extension") << "protokol_z_posiedzenia_komisji_rewizyjnej"
                                      << fromUtf8("protokol_z_posi…sji_rewizyjnej");
        QTest::newRow("long extension kept whole")
            << "zalacznik.wniosek-o-dofinansowanie" << fromUtf8("zala….wniosek-o-dofinansowanie");
        QTest::newRow("extension too long to keep") << "a.abcdefghijklmnopqrstuvwxyz0123456789"
                                                    << fromUtf8("a.abcdefghijklm…wxyz0123456789");
        QTest::newRow("Polish letters") << fromUtf8("Zażółcenie gęślej jaźni w urzędzie.pdf")
                                        << fromUtf8("Zażółcenie gęśl…w urzędzie.pdf");
        QTest::newRow("all extension") << ".bashrc"
                                       << ".bashrc";
        QTest::newRow("hidden name, long") << ".konfiguracja-programu-pocztowego-biura"
                                           << fromUtf8(".konfiguracja-p…cztowego-biura");
        // Neither a surrogate pair nor a letter and its accent are parted.
        QTest::newRow("emoji at the cut")
            << QString(14, 'a') + fromUtf8("😀😀") + QString(14, 'b') + ".pdf"
            << QString(14, 'a') + fromUtf8("…") + QString(10, 'b') + ".pdf";
        QTest::newRow("accent at the cut")
            << QString(14, 'a') + QStringLiteral("e\u0301") + QString(20, 'b')
            << QString(14, 'a') + fromUtf8("…") + QString(14, 'b');
    }
    // A caption of 31 characters keeps the first 15 and the last 14 around an ellipsis, 30 in all.
    // "pismo-z-urzedu-miasta-2024.docx" becomes "pismo-z-urzedu-" … "asta-2024.docx". An extension
    // shorter than 29 characters is kept whole, and the cut moves into the stem. The emoji and
    // accent rows come out at 29 because the cut drops whole characters.
    void shortenedCaptions()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        const QString shown = ShortenFileName(name, 30);
        QCOMPARE(shown, caption);
        QVERIFY(shown.size() <= 30);
        // The extension is checked only for a dot after the first character, so ".bashrc" is taken
        // as all stem.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot > 0 && name.size() - dot < 29)
            QVERIFY(shown.endsWith(name.mid(dot)));
    }

    // The tip says the whole name as it came; only what cannot be seen is shown.
    void tipsShowTheSendersName()
    {
        // visiblefilename keeps the name as sent, even at 304 characters and with path or reserved
        // characters. Only the right-to-left override is replaced with '_'.
        const QString longName = QString(300, QLatin1Char('a')) + QStringLiteral(".pdf");
        QCOMPARE(visiblefilename(longName), longName);
        QCOMPARE(visiblefilename(QStringLiteral("../../Pismo: co?.pdf")),
                 QStringLiteral("../../Pismo: co?.pdf"));
        QCOMPARE(visiblefilename(QStringLiteral("faktura\u202Efdp.exe")),
                 QStringLiteral("faktura_fdp.exe"));
    }

    void namesFromOutside_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        QTest::newRow("ordinary") << fromUtf8("Wniosek ółą.pdf") << fromUtf8("Wniosek ółą.pdf");
        QTest::newRow("up and out") << "../../x"
                                    << "______x";
        QTest::newRow("absolute") << "/etc/x"
                                  << "_etc_x";
        QTest::newRow("Windows path") << "C:\\Windows\\x.dll"
                                      << "C__Windows_x.dll";
        QTest::newRow("control character") << QStringLiteral("a\u0001b\u007f.txt") << "a_b_.txt";
        QTest::newRow("reversed direction")
            << QStringLiteral("faktura\u202Efdp.exe") << "faktura_fdp.exe";
        QTest::newRow("only an invisible character") << QStringLiteral("\u202E") << "_";
        QTest::newRow("invisible joiner") << QStringLiteral("a\u200Db.pdf") << "a_b.pdf";
        QTest::newRow("reserved characters") << "a:b?*.pdf"
                                             << "a_b__.pdf";
        QTest::newRow("dots and blanks at the end") << "x.exe . ."
                                                    << "x.exe";
        QTest::newRow("two dots") << ".."
                                  << "__";
        QTest::newRow("device") << "CON"
                                << "_CON";
        QTest::newRow("device with extension") << "com1.txt"
                                               << "_com1.txt";
        QTest::newRow("device-like word") << "console.txt"
                                          << "console.txt";
        QTest::newRow("hidden name") << ".profile"
                                     << ".profile";
    }
    // attachmentfilename replaces slashes, backslashes, ':', '?', '*', control characters, DEL and
    // invisible format characters with '_'. It drops trailing dots and blanks. It prefixes device
    // names, with or without an extension, with '_'. A leading dot is kept. Each of the six
    // characters of "../../" becomes '_'.
    void namesFromOutside()
    {
        QFETCH(QString, name);
        QFETCH(QString, written);
        QCOMPARE(attachmentfilename(name), written);
    }

    // An empty name, "." or blanks alone get a generated file_<digits> name.
    void namesAlwaysUsable()
    {
        const QRegularExpression generated(QStringLiteral("^file_\\d+$"));
        for (const QString &empty : {QString(), QStringLiteral("."), QStringLiteral("   \t")})
            QVERIFY2(generated.match(attachmentfilename(empty)).hasMatch(),
                     qPrintable(attachmentfilename(empty)));

        // Too long for the file system: the stem gives way, the extension stays, no character
        // is cut in half.
        const QString polish = attachmentfilename(QString(200, QChar(u'ż')) + ".pdf");
        QVERIFY(polish.endsWith(".pdf"));
        QVERIFY(polish.toUtf8().size() <= 255);
        QVERIFY(polish.toUtf8().size() > 250);
        const QString emoji = attachmentfilename(fromUtf8("😀").repeated(100) + ".pdf");
        QVERIFY(emoji.endsWith(".pdf") && emoji.toUtf8().size() <= 255);
        QCOMPARE(QString::fromUtf8(emoji.toUtf8()), emoji); // no broken pair
        const QString latin = attachmentfilename(QString(300, 'a') + ".pdf");
        QCOMPARE(latin, QString(251, 'a') + ".pdf");
    }

    void distinctNamesSideBySide()
    {
        // A repeat, compared without regard to case, gets " (n)" before its extension, and the
        // first occurrence is left alone. n skips numbers already taken anywhere in the list: "a
        // (2).pdf" appears later, so the second "a.pdf" becomes "a (3).pdf", and "A.PDF" becomes
        // "A (4).PDF" with its case kept.
        QCOMPARE(distinctfilenames({"a.pdf", "b.txt", "a.pdf", "A.PDF", "a (2).pdf", "x"}),
                 QStringList({"a.pdf", "b.txt", "a (3).pdf", "A (4).PDF", "a (2).pdf", "x"}));
        QCOMPARE(distinctfilenames({"x", "x", ".profile", ".profile"}),
                 QStringList({"x", "x (2)", ".profile", ".profile (2)"}));
        const QString longName = QString(251, 'a') + ".pdf";
        // A name already at 255 bytes still takes its suffix, giving up stem characters to stay
        // within the limit.
        const QStringList two = distinctfilenames({longName, longName});
        QVERIFY(two[1] != two[0]);
        QVERIFY(two[1].endsWith(" (2).pdf") && two[1].toUtf8().size() <= 255);
    }

    void privateFolder()
    {
        QTemporaryDir base;
        const uint me = uint(::geteuid());
        // The folder is tarnvel-<uid> directly under the base, mode 0700. A second call finds the
        // same path.
        const QString folder = privatefolderunder(base.path(), me);
        QCOMPARE(QFileInfo(folder).absolutePath(), base.path());
        QCOMPARE(mode(folder), 0700);
        QCOMPARE(privatefolderunder(base.path(), me), folder); // found again

        // Ours but open to others: closed before use.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        // The existing folder is ours, so its mode is set back to 0700 instead of the call
        // failing.
        privatefolderunder(base.path(), me);
        QCOMPARE(mode(folder), 0700);

        // Another user's folder of that name.
        QVERIFY_THROWS_EXCEPTION(TarnvelError, privatefolderunder(base.path(), me + 1));

        // A link planted at the name, even to a folder of ours, and a plain file.
        QTemporaryDir other;
        // A symbolic link at the name is refused, even when its target belongs to us, and so is a
        // plain file.
        const QString planted = base.path() + QStringLiteral("/tarnvel-%1").arg(me + 2);
        QVERIFY(QFile::link(other.path(), planted));
        QVERIFY_THROWS_EXCEPTION(TarnvelError, privatefolderunder(base.path(), me + 2));
        writeFile(base.path() + QStringLiteral("/tarnvel-%1").arg(me + 3), "x");
        QVERIFY_THROWS_EXCEPTION(TarnvelError, privatefolderunder(base.path(), me + 3));

        // Under $TEMP when it is set.
        const QByteArray oldTemp = qgetenv("TEMP");
        // tempfolder follows $TEMP, and privatetempfolder gives this user's folder under it.
        qputenv("TEMP", base.path().toUtf8());
        QCOMPARE(tempfolder(), base.path());
        QCOMPARE(privatetempfolder(), folder);
        qputenv("TEMP", oldTemp);
    }

    void stagedFiles()
    {
        QTemporaryDir dir;
        const QString folder = privatefolderunder(dir.path(), uint(::geteuid()));

        // A link someone left at the name is replaced; its target stays as it was.
        QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath(QStringLiteral("victim"));
        writeFile(victim, "untouched");
        QVERIFY(QFile::link(victim, folder + QStringLiteral("/a.pdf")));
        QString published;
        {
            // The content goes into the folder under another name, and head(4) reads back what was
            // written. publish moves it to the given name. It replaces a link found there without
            // writing through it, so the link's target keeps its bytes. The result has mode 0600.
            StagedFile staged(folder);
            staged.device().write("%PDF-1.4 zawartość");
            QCOMPARE(staged.head(4), QByteArray("%PDF"));
            published = staged.publish(QStringLiteral("a.pdf"));
        }
        QCOMPARE(published, folder + QStringLiteral("/a.pdf"));
        QVERIFY(!QFileInfo(published).isSymLink());
        QCOMPARE(readFile(published), QByteArray("%PDF-1.4 zawartość"));
        QCOMPARE(mode(published), 0600);
        QCOMPARE(readFile(victim), QByteArray("untouched"));

        // Not published: nothing left behind. Never a name that leaves the folder.
        {
            // An unpublished StagedFile removes its content when it goes out of scope. The listing
            // includes hidden names, so no leftover of any kind remains beside a.pdf.
            StagedFile staged(folder);
            staged.device().write("x");
            QVERIFY_THROWS_EXCEPTION(TarnvelError, staged.publish(QStringLiteral("../x")));
            QVERIFY_THROWS_EXCEPTION(TarnvelError, staged.publish(QStringLiteral("..")));
        }
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({"a.pdf"}));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x"))));

        // Saved over a program of the user's: the content is replaced, the execute bit goes.
        const QString chosen = elsewhere.filePath(QStringLiteral("program"));
        writeFile(chosen, "old");
        QVERIFY(::chmod(QFile::encodeName(chosen).constData(), 0755) == 0);
        {
            StagedFile staged(folder);
            staged.device().write(QByteArray(3 << 20, 'z'));
            // saveas writes over a file chosen outside the folder, here 3 MiB. Every execute bit
            // is cleared on the way.
            staged.saveas(chosen);
        }
        QCOMPARE(readFile(chosen), QByteArray(3 << 20, 'z'));
        QCOMPARE(mode(chosen) & 0111, 0);
        // A target inside a folder that does not exist throws TarnvelError.
        StagedFile staged(folder);
        QVERIFY_THROWS_EXCEPTION(
            TarnvelError, staged.saveas(elsewhere.filePath(QStringLiteral("no/such/folder/x"))));
    }
};

QTEST_GUILESS_MAIN(TestAttachmentFiles)
#include "test_attachmentfiles.moc"
