// The attachment list of the real main window against the simulator over HTTPS: opening,
// saving and dragging out, where the files go and under which names, and which files are
// never opened. No application is ever started: the opener and the drag are replaced.

#include "../support/ProcessMemory.h"
#include "WindowSim.h"

#include "service/AnswerClass.h"
#include "uikit/FileDialogs.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QTemporaryDir>

#include <QScopeGuard>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kNotice = QByteArray("Treść wezwania: zażółć gęślą jaźń.\n");
const QByteArray kScan = QByteArray::fromBase64(
    "JVBERi0xLjQKJcOkw7zDtsOfCjEgMCBvYmoKPDwvVHlwZS9DYXRhbG9nPj4KZW5kb2JqCnRyYWlsZXIKPDwvUm9vdC"
    "AxIDAgUj4+CiUlRU9GCg==");

int mode(const QString &path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QString privateFolder()
{
    return qEnvironmentVariable("TEMP") + QStringLiteral("/tarnvel-%1").arg(::geteuid());
}

// A full message with the given attachments (name, id), as the service would send it.
QByteArray messageWith(const QList<QPair<QString, QString>> &files)
{
    QJsonArray atts;
    for (const auto &[name, id] : files)
        atts.append(
            QJsonObject{{"attachmentId", id},
                        {"file", QJsonObject{{"fileMetadata", QJsonObject{{"filename", name}}}}}});
    return QJsonDocument(QJsonArray{QJsonObject{{"textBody", "Załączniki"}, {"attachments", atts}}})
        .toJson(QJsonDocument::Compact);
}

QByteArray contentAnswer(const QByteArray &bytes)
{
    return "{\"file\":{\"file\":\"" + bytes.toBase64() + "\"}}";
}

} // namespace

class TestAttachmentsSim : public QObject
{
    Q_OBJECT

    WindowSim m_env;
    QList<QUrl> m_opened;
    bool m_openerSucceeds = true;
    QList<QUrl> m_dragged;
    QTemporaryDir m_chosen; // where the save dialog's answers point

    // The first mailbox's inbox with MSG-0001 received: its two attachments are listed.
    void showReceived(Tfm_msglist &w)
    {
        w.resize(1200, 800);
        w.show();
        QTRY_VERIFY(w.startupFinished());
        WindowSim::doubleClickNode(w, w.TreeView1->topLevelItem(0)->child(0));
        WindowSim::clickRow(w, 1);
        QTest::mouseDClick(w.sg1->viewport(), Qt::LeftButton, {},
                           WindowSim::cellCentre(w, colSubject, 1));
        QCOMPARE(w.ListView1->count(), 2);
        m_env.sim.clearRequests();
    }
    // The files mailbox's inbox with the message of the given row received.
    void showReceivedFile(Tfm_msglist &w, int row)
    {
        w.resize(1200, 800);
        w.show();
        QTRY_VERIFY(w.startupFinished());
        WindowSim::doubleClickNode(w, w.TreeView1->topLevelItem(2)->child(0));
        WindowSim::doubleClickRow(w, row);
        QVERIFY(w.ListView1->count() > 0);
        m_env.sim.clearRequests();
    }
    // MSG-0002 (opened) shown with the attachments of a made-up answer.
    void showWith(Tfm_msglist &w, const QList<QPair<QString, QString>> &files)
    {
        w.resize(1200, 800);
        w.show();
        QTRY_VERIFY(w.startupFinished());
        WindowSim::doubleClickNode(w, w.TreeView1->topLevelItem(0)->child(0));
        m_env.answerNext(QStringLiteral("/messages/MSG-0002$"), 200, messageWith(files));
        WindowSim::clickRow(w, 2);
        QCOMPARE(w.ListView1->count(), files.size());
        m_env.sim.clearRequests();
    }
    void serveContent(const QString &id, const QByteArray &bytes)
    {
        m_env.answerNext("/attachments/" + id + "$", 200, contentAnswer(bytes));
    }
    static QPoint itemCentre(const Tfm_msglist &w, int row)
    {
        return w.ListView1->visualItemRect(w.ListView1->item(row)).center();
    }
    static void doubleClickItem(Tfm_msglist &w, int row)
    {
        QTest::mouseClick(w.ListView1->viewport(), Qt::LeftButton, {}, itemCentre(w, row));
        QTest::mouseDClick(w.ListView1->viewport(), Qt::LeftButton, {}, itemCentre(w, row));
    }
    // Every file under the temporary folder, relative to it.
    static QStringList filesUnderTemp()
    {
        QStringList out;
        const QDir temp(qEnvironmentVariable("TEMP"));
        QDirIterator it(temp.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out << temp.relativeFilePath(it.next());
        out.sort();
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_env.prepare();
        setFileOpener([this](const QUrl &url) {
            m_opened << url;
            return m_openerSucceeds;
        });
        setDragRunner([this](QDrag *drag) {
            m_dragged = drag->mimeData()->urls();
            return Qt::MoveAction;
        });
    }
    void cleanupTestCase()
    {
        setFileOpener(nullptr);
        setDragRunner(nullptr);
        m_env.finish();
    }
    void init()
    {
        QVERIFY2(m_env.startSim(), qPrintable(m_env.sim.errorString()));
        QDir(privateFolder()).removeRecursively();
        m_opened.clear();
        m_dragged.clear();
        m_openerSucceeds = true;
        clearNextFileName();
    }

    void openingWritesIntoThePrivateFolder()
    {
        Tfm_msglist w;
        showReceived(w);
        QCOMPARE(w.ListView1->item(1)->text(), QString::fromUtf8("skan-ółą.pdf"));
        QCOMPARE(w.ListView1->item(1)->toolTip(), QString::fromUtf8("skan-ółą.pdf"));
        QCOMPARE(w.ListView1->item(1)->data(Qt::AccessibleTextRole).toString(),
                 QString::fromUtf8("skan-ółą.pdf"));
        QVERIFY(!w.ListView1->item(0)->icon().isNull());
        QVERIFY(!w.ListView1->accessibleName().isEmpty());

        doubleClickItem(w, 0);
        QCOMPARE(m_env.requests("/attachments/").size(), 1);
        QVERIFY(m_env.requests("/attachments/ATT-0001-1$").size() == 1);
        const QString notice = privateFolder() + QStringLiteral("/wezwanie.txt");
        QCOMPARE(m_opened, QList<QUrl>({QUrl::fromLocalFile(notice)}));
        QCOMPARE(readFile(notice), kNotice);
        QCOMPARE(mode(privateFolder()), 0700);
        QCOMPARE(mode(notice), 0600);

        // Enter opens the current item; the file of the other attachment is its own.
        w.ListView1->setFocus();
        w.ListView1->setCurrentRow(1);
        QTest::keyClick(w.ListView1, Qt::Key_Return);
        const QString scan = privateFolder() + QString::fromUtf8("/skan-ółą.pdf");
        QCOMPARE(m_opened.size(), 2);
        QCOMPARE(m_opened.last(), QUrl::fromLocalFile(scan));
        QCOMPARE(readFile(scan), kScan);
        // Nothing lands in the shared folder itself, and no unfinished file stays behind.
        QCOMPARE(filesUnderTemp(),
                 QStringList({QStringLiteral("tarnvel-%1").arg(::geteuid()),
                              QStringLiteral("tarnvel-%1/skan-ółą.pdf").arg(::geteuid()),
                              QStringLiteral("tarnvel-%1/wezwanie.txt").arg(::geteuid())}));

        // Attachments are not cached: each open fetches again. A desktop that cannot open
        // the file is reported.
        m_openerSucceeds = false;
        QVERIFY_THROWS_EXCEPTION(TarnvelError, w.ListView1DblClick());
        QCOMPARE(m_env.requests("/attachments/").size(), 3);
        // The content as bytes, for those who send attachments on.
        QCOMPARE(w.download_att(0, "MSG-0001", "ATT-0001-2"), kScan);
    }

    void hostileNamesAndDangerousFiles()
    {
        const QList<QPair<QString, QString>> files = {
            {"../../evil.txt", "H1"},
            {"/etc/evil.txt", "H2"},
            {"CON", "H3"},
            {QStringLiteral("a\u0001b.txt"), "H4"},
            {QStringLiteral("faktura\u202Efdp.exe"), "H5"},
            {"skrypt.JS", "H6"},
            {"pismo.desktop", "H7"},
            {"skan.pdf", "H8"},
            {"notatki.txt", "H9"},
            {"faktura-bardzo-dlugi-dokument.pdf.desktop", "H10"}};
        Tfm_msglist w;
        showWith(w, files);
        // The caption is the name on disk; the tip and what a screen reader says are the name
        // as it came, with nothing invisible in it.
        QCOMPARE(w.ListView1->item(0)->text(), QStringLiteral("______evil.txt"));
        QCOMPARE(w.ListView1->item(0)->toolTip(), QStringLiteral("../../evil.txt"));
        QCOMPARE(w.ListView1->item(0)->data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("../../evil.txt"));
        QCOMPARE(w.ListView1->item(4)->toolTip(), QStringLiteral("faktura_fdp.exe"));
        // A long caption is cut in the middle: what the file really is stays in sight.
        QCOMPARE(w.ListView1->item(9)->text(), QString::fromUtf8("faktura-bardzo-…nt.pdf.desktop"));
        QCOMPARE(w.ListView1->item(9)->toolTip(), files[9].first);

        // Harmless content under hostile names: opened, inside the private folder.
        const QStringList written = {"______evil.txt", "_etc_evil.txt", "_CON", "a_b.txt"};
        for (int i = 0; i < written.size(); ++i) {
            serveContent(files[i].second, "tekst " + QByteArray::number(i));
            doubleClickItem(w, i);
            QCOMPARE(m_opened.size(), i + 1);
            QCOMPARE(m_opened.last(), QUrl::fromLocalFile(privateFolder() + "/" + written[i]));
            QCOMPARE(readFile(privateFolder() + "/" + written[i]),
                     "tekst " + QByteArray::number(i));
        }
        QVERIFY(!QFile::exists(QDir(qEnvironmentVariable("TEMP")).filePath("../../evil.txt")));
        QVERIFY(!QFile::exists(QStringLiteral("/etc/evil.txt")));

        // Dangerous by name, or by content under a harmless name: offered for saving only.
        const QList<QByteArray> contents = {"MZ program", "alert(1)", "[Desktop Entry]\nExec=x\n",
                                            QByteArray("\x7f"
                                                       "ELF\x02\x01\x01"),
                                            "#!/bin/sh\nrm -rf ~\n"};
        for (int k = 0; k < contents.size(); ++k) {
            const int i = written.size() + k;
            serveContent(files[i].second, contents[k]);
            const QString chosen = m_chosen.filePath(QStringLiteral("zapisany-%1").arg(i));
            setNextFileName(chosen);
            doubleClickItem(w, i);
            QCOMPARE(readFile(chosen), contents[k]);
            QCOMPARE(mode(chosen) & 0111, 0);
        }
        QCOMPARE(m_opened.size(), written.size());
        QCOMPARE(QDir(privateFolder()).entryList(QDir::Files | QDir::Hidden).size(),
                 written.size());
    }

    // The sender's names as the service hands them over, each opened once.
    void namesAsTheServiceSendsThem()
    {
        Tfm_msglist w;
        showReceivedFile(w, 2);
        QCOMPARE(w.ListView1->count(), 9);
        const QString chosen = m_chosen.filePath(QStringLiteral("raport.exe"));
        QStringList written;
        for (int i = 0; i < w.ListView1->count(); ++i) {
            const int before = m_opened.size();
            setNextFileName(chosen); // used only by the file that is never opened
            doubleClickItem(w, i);
            if (m_opened.size() == before) {
                // "raport\0.pdf.exe": a program, offered for saving.
                QCOMPARE(readFile(chosen), QByteArray("Plik numer 5\n"));
                continue;
            }
            const QString path = m_opened.last().toLocalFile();
            QCOMPARE(QFileInfo(path).absolutePath(), privateFolder());
            QCOMPARE(readFile(path), "Plik numer " + QByteArray::number(i + 1) + "\n");
            written << QFileInfo(path).fileName();
        }
        QCOMPARE(m_opened.size(), 8);
        QCOMPARE(written.mid(0, 8),
                 QStringList({"______x.txt", "_etc_x", "a_b.txt", "__", "linia1__linia2__[31m.txt",
                              "_CON.txt", "_NUL", written.value(7)}));
        QVERIFY(written[7].endsWith(".txt") && written[7].toUtf8().size() <= 255);
        // Each file under its own name: none replaced another.
        QCOMPARE(QDir(privateFolder()).entryList(QDir::Files).size(), 8);
        QCOMPARE(filesUnderTemp().size(), 9); // the folder and its eight files
    }

    // Neither the answer of a 50 MB file (70 MB of Base64) nor the file is ever held whole:
    // the answer is decoded while it arrives and the file goes to disk in pieces. Measured
    // here at about 1 MB; holding either would be tens of megabytes.
    void fiftyMegabytesThroughTheWindow()
    {
        Tfm_msglist w;
        showReceivedFile(w, 1);
        QCOMPARE(w.msgfiles.value(0).size, 52428800);
        QVERIFY2(resetPeakResident(), "the peak resident size cannot be reset here");
        const qint64 before = residentBytes();
        doubleClickItem(w, 0);
        const qint64 growth = peakResidentBytes() - before;
        QCOMPARE(m_opened.size(), 1);
        QFile file(m_opened.first().toLocalFile());
        QCOMPARE(file.size(), 52428800);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCryptographicHash sha(QCryptographicHash::Sha256);
        QVERIFY(sha.addData(&file));
        QCOMPARE(sha.result().toHex(),
                 QByteArray("96909e49ed6ecb4be7b8bfd9f7a1255e3331ffd16a9635c0416aca90da60733c"));
        qInfo("peak growth while opening: %lld kB", growth >> 10);
        QVERIFY2(growth < 8 * 1024 * 1024, qPrintable(QString::number(growth >> 10) + " kB"));
    }

    void savingFromTheMenuAndTheKeyboard()
    {
        Tfm_msglist w;
        showReceived(w);
        QCOMPARE(w.PopupMenu1->actions(), QList<QAction *>({w.Zapiszplik1}));
        QCOMPARE(w.Zapiszplik1->text(), QStringLiteral("Zapisz plik"));

        // A right click on the second item names it, whichever item is selected.
        w.ListView1->setCurrentRow(0);
        QTest::mousePress(w.ListView1->viewport(), Qt::RightButton, {}, itemCentre(w, 1));
        QCOMPARE(w.popupatt, 1);
        QTest::mouseRelease(w.ListView1->viewport(), Qt::RightButton, {}, itemCentre(w, 1));
        w.ListView1->setCurrentRow(0);
        const QString second = m_chosen.filePath(QStringLiteral("drugi.pdf"));
        setNextFileName(second);
        w.Zapiszplik1->trigger();
        QCOMPARE(readFile(second), kScan);
        QCOMPARE(m_opened.size(), 0);

        // Ctrl+S saves the current item; a cancelled dialog writes nothing.
        const QString first = m_chosen.filePath(QStringLiteral("pierwszy.txt"));
        setNextFileName(first);
        w.ListView1->setFocus();
        w.ListView1->setCurrentRow(0);
        QTest::keyClick(w.ListView1, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(readFile(first), kNotice);
        QCOMPARE(w.popupatt, 0);
        QFile::remove(first);
        setNextFileName(QString());
        QTest::keyClick(w.ListView1, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!QFile::exists(first));
        QCOMPARE(m_env.requests("/attachments/").size(), 3);

        // The context menu opens from the keyboard on the current item.
        w.ListView1->setCurrentRow(1);
        QContextMenuEvent keyMenu(QContextMenuEvent::Keyboard, itemCentre(w, 1),
                                  w.ListView1->viewport()->mapToGlobal(itemCentre(w, 1)));
        QApplication::sendEvent(w.ListView1->viewport(), &keyMenu);
        QTRY_VERIFY(w.PopupMenu1->isVisible());
        QCOMPARE(w.popupatt, 1);
        w.PopupMenu1->close();
    }

    void draggingOutGivesFilesInThePrivateFolder()
    {
        Tfm_msglist w;
        showWith(w, {{"pismo.pdf", "D1"}, {"pismo.pdf", "D2"}, {"PISMO.PDF", "D3"}});
        for (const char *id : {"D1", "D2", "D3"})
            serveContent(id, QByteArray("treść ") + id);
        w.ListView1->selectAll();

        // Pressed on a selected item and moved: the whole selection goes.
        const QPoint from = itemCentre(w, 0);
        QTest::mousePress(w.ListView1->viewport(), Qt::LeftButton, {}, from);
        for (int step = 1; step <= 2; ++step) { // the view notices the drag, then starts it
            const QPoint to = from + QPoint(20, 20) * step;
            QMouseEvent move(QEvent::MouseMove, to, w.ListView1->viewport()->mapToGlobal(to),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w.ListView1->viewport(), &move);
        }
        QTest::mouseRelease(w.ListView1->viewport(), Qt::LeftButton, {}, from + QPoint(40, 40));

        const QStringList names = {"pismo.pdf", "pismo (2).pdf", "PISMO (3).PDF"};
        QCOMPARE(m_dragged.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QString path = privateFolder() + "/" + names[i];
            QCOMPARE(m_dragged[i], QUrl::fromLocalFile(path));
            QCOMPARE(readFile(path), QByteArray("treść D") + QByteArray::number(i + 1));
            QCOMPARE(mode(path), 0600);
        }
        QCOMPARE(m_opened.size(), 0);
    }

    // An answer that is no JSON is shown in the message text as any unreadable answer is, also
    // one too long to be kept whole while it streams by.
    void unreadableAnswerIsShown_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("short") << QByteArray("<html>błąd</html>");
        QTest::newRow("long") << "<html>" + QByteArray("<p>Zażółć gęślą jaźń</p>\n").repeated(8000);
    }
    void unreadableAnswerIsShown()
    {
        QFETCH(QByteArray, answer);
        Tfm_msglist w;
        showReceived(w);
        const QString before = w.Memo1->toPlainText();
        m_env.answerNext("/attachments/ATT-0001-1$", 200, answer);
        QCOMPARE(w.download_att(0, "MSG-0001", "ATT-0001-1"), QByteArray());
        // Beside the letter, never written into its text.
        QCOMPARE(w.Memo1->toPlainText(), before);
        const QString said = classifyAnswer(200, QStringLiteral("OK"), answer).text.simplified();
        QCOMPARE(w.statusBar()->currentMessage(), said.left(300));
    }

    // A failed download writes nothing anywhere; an answer without a file says so, naming the
    // attachment (the executor has reported an error status itself).
    void failedDownloadsWriteNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("reason");
        const QString noContent = QString::fromUtf8("nie zawiera treści pliku");
        const QString broken = QString::fromUtf8("niepełna lub nieczytelna");
        QTest::newRow("server error") << 500 << QByteArray(R"([{"error":"awaria"}])") << QString();
        QTest::newRow("no content") << 200 << QByteArray(R"({"file":{}})") << noContent;
        QTest::newRow("not Base64")
            << 200 << QByteArray(R"({"file":{"file":"to nie base64!"}})") << noContent;
        QTest::newRow("empty file")
            << 200 << QByteArray(R"({"file":{"file":""}})") << QString::fromUtf8("pusty plik");
        QTest::newRow("no JSON") << 200 << QByteArray("<html>błąd</html>") << broken;
        QTest::newRow("cut short") << 200 << QByteArray("{\"file\":{\"file\":\"QUJDRA==") << broken;
    }
    void failedDownloadsWriteNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, reason);
        Tfm_msglist w;
        showReceived(w);
        const QString chosen = m_chosen.filePath(QStringLiteral("nigdy.txt"));
        const QString name = w.msgfiles.value(0).filename;
        const auto failure = [](const std::function<void()> &action) {
            try {
                action();
            } catch (const TarnvelError &e) {
                return e.message();
            }
            return QString();
        };
        const auto says = [&](const QString &text) {
            if (reason.isEmpty())
                return text.isEmpty();
            return text.contains(QString::fromUtf8("Nie udało się pobrać załącznika „") + name +
                                 QString::fromUtf8("”")) &&
                   text.contains(reason);
        };

        m_env.answerNext("/attachments/ATT-0001-1$", status, answer);
        w.ListView1->setCurrentRow(0);
        const QString opening = failure([&] { w.ListView1DblClick(); });
        QVERIFY2(says(opening), qPrintable(opening));
        m_env.answerNext("/attachments/ATT-0001-1$", status, answer);
        w.popupatt = 0;
        setNextFileName(chosen);
        const QString saving = failure([&] { w.Zapiszplik1Click(); });
        QVERIFY2(says(saving), qPrintable(saving));
        // A drag goes on with what it has; the status line says what was left out.
        m_env.answerNext("/attachments/ATT-0001-1$", status, answer);
        w.statusBar()->clearMessage();
        w.ListView1->setCurrentRow(0);
        QCOMPARE(w.ListView1StartDrag(), QStringList());
        if (!reason.isEmpty())
            QVERIFY2(says(w.statusBar()->currentMessage()),
                     qPrintable(w.statusBar()->currentMessage()));

        m_env.answerNext("/attachments/ATT-0001-1$", status, answer);
        QCOMPARE(w.download_att(0, "MSG-0001", "ATT-0001-1"), QByteArray());

        QCOMPARE(m_env.requests("/attachments/").size(), 4);
        QVERIFY(m_opened.isEmpty());
        QVERIFY(!QFile::exists(chosen));
        QCOMPARE(QDir(privateFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
        clearNextFileName();
    }

    // A disk that fills up: the download ends there, the user is told that the disk is full
    // with the system's words, and no piece of the file is left, for opening as for saving.
    void fullDiskSaysSoAndLeavesNothing()
    {
        QTemporaryDir small;
        const QByteArray where = QFile::encodeName(small.path());
        const bool mounted =
            ::mount("tmpfs", where.constData(), "tmpfs", 0, "size=1m,mode=0700") == 0;
        const auto unmount = qScopeGuard([&] {
            if (mounted)
                ::umount2(where.constData(), MNT_DETACH);
        });
        // Without the right to mount, a file size limit makes the same writes fail (with
        // another error of the system).
        struct rlimit saved
        {
        };
        ::getrlimit(RLIMIT_FSIZE, &saved);
        const auto limit = [&](bool on) {
            if (mounted)
                return;
            ::signal(SIGXFSZ, on ? SIG_IGN : SIG_DFL);
            struct rlimit l = saved;
            if (on)
                l.rlim_cur = 1024 * 1024;
            QVERIFY(::setrlimit(RLIMIT_FSIZE, &l) == 0);
        };
        const QString expected = mounted ? QString::fromUtf8("Brak miejsca na dysku")
                                         : QString::fromUtf8("Nie można zapisać pliku");
        const QString systemText = qt_error_string(mounted ? ENOSPC : EFBIG);

        Tfm_msglist w;
        showReceivedFile(w, 1);
        const QString name = w.msgfiles.value(0).filename;
        const QByteArray temp = qgetenv("TEMP");
        const auto restoreTemp = qScopeGuard([&] { qputenv("TEMP", temp); });
        qputenv("TEMP", where);
        w.ListView1->setCurrentRow(0);
        QString said;
        limit(true);
        try {
            w.ListView1DblClick();
        } catch (const TarnvelError &e) {
            said = e.message();
        }
        limit(false);
        QVERIFY2(said.contains(expected) && said.contains(systemText) && said.contains(name),
                 qPrintable(said));
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(QDir(where + "/tarnvel-" + QByteArray::number(::geteuid()))
                     .entryList(QDir::Files | QDir::Hidden),
                 QStringList());

        // Saving: the download goes well, the chosen place is full.
        qputenv("TEMP", temp);
        const QString chosen = small.filePath(QStringLiteral("zapisany.bin"));
        setNextFileName(chosen);
        w.popupatt = 0;
        said.clear();
        try {
            // The limit only while writing the copy, not while the file comes in.
            w.Zapiszplik1Click();
        } catch (const TarnvelError &e) {
            said = e.message();
        }
        clearNextFileName();
        if (mounted) {
            QVERIFY2(said.contains(expected) && said.contains(systemText), qPrintable(said));
            QCOMPARE(QDir(small.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
        QCOMPARE(QDir(privateFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
};

QTEST_MAIN(TestAttachmentsSim)
#include "test_attachments_sim.moc"
