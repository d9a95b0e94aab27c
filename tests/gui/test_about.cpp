// The About dialog: its texts and layout, the version report on the clipboard and the copy
// button's feedback, the logo and its fall-back, the links, and the menu item of the real main
// window that opens it.

#include "app/TarnvelApplication.h"
#include "app/Tfm_msglist.h"
#include "shell/UnitAbout.h"
#include "storage/fvar.h"
#include "tests/support/LocalTimeServer.h"
#include "tests/support/ModalWait.h"
#include "tests/support/TempStorage.h"
#include "uikit/LinkLabel.h"
#include "uikit/MojDBox.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

// The dialog's background. The fall-back logo is drawn on it, so a corner pixel of exactly this
// colour shows that the fall-back was used.
const QColor kBackground(0xF8, 0xF5, 0xEF);

// The version CMake gives the project, as the dialog must show it.
QString expectedVersion()
{
    // Missing parts become empty, except the build number, which defaults to 0: "1.2.3" gives
    // "1.2.3 (build 0)".
    const QStringList parts = QStringLiteral(TARNVEL_VERSION_STRING).split(QLatin1Char('.'));
    return QStringLiteral("%1.%2.%3 (build %4)")
        .arg(parts.value(0), parts.value(1), parts.value(2), parts.value(3, QStringLiteral("0")));
}

QString expectedBuildInfo()
{
    // The build date is taken as the executable's modification date in local time. The word size,
    // 32 or 64, follows as a number.
    const QDateTime modified =
        QFileInfo(QCoreApplication::applicationFilePath()).lastModified().toLocalTime();
    return QStringLiteral("Skompilowano: %1 · Linux %2-bit")
        .arg(modified.toString(QStringLiteral("yyyy-MM-dd")))
        .arg(QSysInfo::WordSize);
}

// Removes the accelerator marks, so "&Zamknij" compares as "Zamknij".
QString plain(const QString &caption)
{
    return QString(caption).remove(QLatin1Char('&'));
}

} // namespace

// One GUI test case per private slot. The link handlers feed m_opened, which each test checks
// against the links it clicked.
class TestAbout : public QObject
{
    Q_OBJECT
    QList<QUrl> m_opened;
    // Its host and port go into TARNVEL_NTP_HOST before any dialog or window is made.
    LocalTimeServer m_timeServer;

public Q_SLOTS:
    // Must be a slot, because QDesktopServices calls the handler by the name given to
    // setUrlHandler.
    void openUrl(const QUrl &url) { m_opened << url; }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TARNVEL_NTP_HOST", m_timeServer.hostAndPort());
        // A link must never start a real browser or mail program from a test.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), this, "openUrl");
    }
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    }
    void init() { m_opened.clear(); }
    // The resource overrides are static and outlive a dialog. They, the interceptor and the shared
    // globals skrzynki and winstate are reset here, so one test's setup cannot reach the next.
    void cleanup()
    {
        TFormAbout::setLogoResource(QString());
        TFormAbout::setVersionResource(QString());
        setMojDBoxInterceptor(nullptr);
        skrzynki.clear();
        winstate = Twinstate();
    }

    void textsAndLayout()
    {
        TFormAbout dlg(nullptr);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("O programie Tarnvel"));
        QCOMPARE(dlg.size(), QSize(540, 620));
        // Equal minimum and maximum sizes make the dialog impossible to resize.
        QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
        QVERIFY(!(dlg.windowFlags() & Qt::WindowMinMaxButtonsHint));
        QCOMPARE(dlg.LabelProductName->text(), QStringLiteral("Tarnvel"));
        QCOMPARE(dlg.LabelProductName->font().pixelSize(), 28);
        QVERIFY(dlg.LabelProductName->font().bold());
        QCOMPARE(dlg.LabelTagline->text(), QStringLiteral("Obsługa skrzynek eDoręczeń"));
        QCOMPARE(dlg.LabelVersion->text(), QStringLiteral("Wersja ") + expectedVersion());
        QCOMPARE(dlg.LabelBuildInfo->text(), expectedBuildInfo());
        QCOMPARE(plain(dlg.ButtonCopyVersion->text()),
                 QStringLiteral("Kopiuj informacje o wersji"));
        QCOMPARE(dlg.LabelSupportHeader->text(), QStringLiteral("POMOC"));
        QCOMPARE(dlg.LabelDocs->text(), QStringLiteral("Dokumentacja"));
        QCOMPARE(dlg.LabelUpdate->text(), QStringLiteral("Sprawdź dostępność aktualizacji"));
        QCOMPARE(dlg.LabelPublisherHeader->text(), QStringLiteral("WYDAWCA"));
        const QList<LinkLabel *> legal = dlg.LinkLabelLegal->findChildren<LinkLabel *>();
        QCOMPARE(legal.size(), 2);
        QCOMPARE(legal.at(0)->text(), QStringLiteral("Umowa licencyjna"));
        QCOMPARE(legal.at(1)->text(), QStringLiteral("Licencje komponentów"));
        // Besides its two links, the legal row has a plain QLabel as a direct child.
        QVERIFY(dlg.LinkLabelLegal->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly));
        QCOMPARE(plain(dlg.ButtonClose->text()), QStringLiteral("Zamknij"));
        QVERIFY(dlg.ButtonClose->isDefault());
        QVERIFY(!dlg.TimerCopyFeedback->isActive());
        // 1800 ms is the length of the copy confirmation, which copiesReportAndGivesFeedback
        // times.
        QCOMPARE(dlg.TimerCopyFeedback->interval(), 1800);

        QCOMPARE(dlg.palette().color(QPalette::Window), kBackground);
        QCOMPARE(dlg.LabelVersion->palette().color(QPalette::WindowText), QColor(0x0E1B3D));
        for (QLabel *secondary : {dlg.LabelTagline, dlg.LabelBuildInfo, dlg.LabelSupportHeader,
                                  dlg.LabelPublisherHeader, dlg.LabelFooter})
            QCOMPARE(secondary->palette().color(QPalette::WindowText), QColor(0x6B7280));
        for (QLabel *link : {dlg.LabelDocs, dlg.LabelEmail, dlg.LabelUpdate, dlg.LabelWebsite})
            QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0xC9A961));
        for (QFrame *line : {dlg.ShapeSep1, dlg.ShapeSep2, dlg.ShapeSep3}) {
            QCOMPARE(line->height(), 1);
            QCOMPARE(line->palette().color(QPalette::Window), QColor(0xC9A961));
        }

        // Top to bottom, each at 32 and 476 wide, none overlapping the next, none cut short.
        QCOMPARE(dlg.ImageLogo->size(), QSize(96, 96));
        // QRect::center rounds down because right is inclusive. A 96-pixel logo centred in 540
        // sits at x = 222, so its centre is 222 + 95 / 2 = 269 = 540 / 2 - 1.
        QCOMPARE(dlg.ImageLogo->geometry().center().x(), 540 / 2 - 1);
        const QList<QWidget *> rows{dlg.LabelProductName,
                                    dlg.LabelTagline,
                                    dlg.LabelVersion,
                                    dlg.LabelBuildInfo,
                                    dlg.ShapeSep1,
                                    dlg.LabelSupportHeader,
                                    dlg.LabelDocs,
                                    dlg.LabelEmail,
                                    dlg.LabelUpdate,
                                    dlg.ShapeSep2,
                                    dlg.LabelPublisherHeader,
                                    dlg.LabelPublisherName,
                                    dlg.LabelPublisherORA,
                                    dlg.LabelWebsite,
                                    dlg.ShapeSep3,
                                    dlg.LabelFooter,
                                    dlg.LinkLabelLegal};
        // geometry().bottom() is inclusive, so requiring y > bottom means no two rows share a
        // pixel row.
        int bottom = dlg.ImageLogo->geometry().bottom();
        for (QWidget *row : rows) {
            const QString name = row->objectName();
            QCOMPARE(row->x(), 32);
            QCOMPARE(row->width(), 476);
            QVERIFY2(row->y() > bottom, qPrintable(name));
            // A row shorter than its size hint would clip its text.
            QVERIFY2(row->height() >= row->sizeHint().height(), qPrintable(name));
            bottom = row->geometry().bottom();
        }
        QCOMPARE(dlg.ButtonCopyVersion->size(), QSize(240, 28));
        QCOMPARE(dlg.ButtonCopyVersion->geometry().center().x(), 540 / 2 - 1);
        QCOMPARE(dlg.ButtonClose->size(), QSize(100, 28));
        QVERIFY(dlg.ButtonClose->y() > bottom);
        QVERIFY(dlg.ButtonClose->geometry().bottom() < 620);
        // QRect::right is inclusive: 540 - 32 - 1 = 507 keeps the same 32-pixel margin on the
        // right as on the left.
        QCOMPARE(dlg.ButtonClose->geometry().right(), 540 - 32 - 1);
        // The program's icon, like every window of the program.
        QVERIFY(dlg.windowIcon().availableSizes().contains(QSize(256, 256)));
    }

    void copiesReportAndGivesFeedback()
    {
        TFormAbout dlg(nullptr);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // Cleared first, so whatever the clipboard holds after the click can only come from this
        // copy.
        QGuiApplication::clipboard()->clear();
        QElapsedTimer clock;
        // Started just before the click, so the elapsed time measures how long the confirmation
        // lasts.
        clock.start();
        QTest::mouseClick(dlg.ButtonCopyVersion, Qt::LeftButton);

        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        const QByteArray bytes = data->data(QStringLiteral("text/plain"));
        // The third line is the system as Qt describes it: name and version, kernel, processor.
        const QByteArray expected =
            (QStringLiteral("Tarnvel ") + expectedVersion() + QStringLiteral("\r\n") +
             expectedBuildInfo() + QStringLiteral("\r\nSystem: ") + QSysInfo::prettyProductName() +
             QStringLiteral(" (%1 %2, %3)\r\n")
                 .arg(QSysInfo::kernelType(), QSysInfo::kernelVersion(),
                      QSysInfo::currentCpuArchitecture()))
                .toUtf8();
        QCOMPARE(bytes, expected);
        // Each of the three lines, the last included, ends in CR LF, and there are no bare line
        // ends.
        QCOMPARE(bytes.count('\n'), 3);
        QCOMPARE(bytes.count('\r'), 3);

        QCOMPARE(dlg.ButtonCopyVersion->text(), QStringLiteral("Skopiowano do schowka"));
        QVERIFY(!dlg.ButtonCopyVersion->isEnabled());
        // A second click cannot copy again while the confirmation shows.
        QGuiApplication::clipboard()->setText(QStringLiteral("inny tekst"));
        QTest::mouseClick(dlg.ButtonCopyVersion, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("inny tekst"));
        // Waits until about 1500 ms after the click. The button must still be disabled then, since
        // the timer runs for 1800 ms.
        QTest::qWait(1500 - int(clock.elapsed()));
        QVERIFY(!dlg.ButtonCopyVersion->isEnabled());

        // Up to 1500 ms more for the button to come back, but never before 1800 ms have passed.
        QTRY_VERIFY_WITH_TIMEOUT(dlg.ButtonCopyVersion->isEnabled(), 1500);
        QVERIFY2(clock.elapsed() >= 1800, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(plain(dlg.ButtonCopyVersion->text()),
                 QStringLiteral("Kopiuj informacje o wersji"));
        // The caption is restored exactly, ampersand included.
        QCOMPARE(dlg.ButtonCopyVersion->text(), dlg.FOriginalCopyCaption);
        QVERIFY(!dlg.TimerCopyFeedback->isActive());
    }

    void versionCannotBeRead_data()
    {
        QTest::addColumn<QByteArray>("record"); // empty: no record at all
        QTest::newRow("no record") << QByteArray();
        // Bytes that do not read as a version, written as the version record.
        QTest::newRow("unreadable record") << QByteArray("\x89PNG\r\n\x1a\n");
    }
    void versionCannotBeRead()
    {
        QFETCH(QByteArray, record);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("VERSION"));
        // For the empty row no file is written, so the override points at a path that does not
        // exist.
        if (!record.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(record);
        }
        TFormAbout::setVersionResource(path);
        TFormAbout dlg(nullptr);
        // The dialog is never shown here: the label and the report are both checked straight after
        // construction.
        QCOMPARE(dlg.LabelVersion->text(), QStringLiteral("Wersja nieznana"));
        dlg.ButtonCopyVersionClick();
        // In the report, "nieznana" stands where the version would be, and the build line still
        // follows.
        QVERIFY(QGuiApplication::clipboard()->text().startsWith(
            QStringLiteral("Tarnvel nieznana\r\n") + expectedBuildInfo() + QStringLiteral("\r\n")));
    }

    void logo_data()
    {
        QTest::addColumn<QByteArray>("file"); // "builtin": the program's own logo
        QTest::addColumn<bool>("fallback");
        QTest::newRow("the program's logo") << QByteArray("builtin") << false;
        QTest::newRow("logo missing") << QByteArray() << true;
        QTest::newRow("logo does not decode") << QByteArray("\x89PNG\r\n\x1a\nbroken") << true;
    }
    void logo()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, fallback);
        QTemporaryDir dir;
        // The built-in row sets no override, so the dialog loads the logo from :/ABOUT_LOGO.
        if (file != "builtin") {
            const QString path = dir.filePath(QStringLiteral("ABOUT_LOGO"));
            if (!file.isEmpty()) {
                QFile f(path);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(file);
            }
            TFormAbout::setLogoResource(path);
        }
        TFormAbout dlg(nullptr);
        const QImage shown = dlg.ImageLogo->pixmap().toImage();
        QCOMPARE(shown.size(), QSize(96, 96));
        // Pixel (1, 1) lies in the logo's corner: transparent in the real logo, opaque background
        // in the fall-back.
        const QColor corner = shown.pixelColor(1, 1);
        if (fallback) {
            // The icon on the dialog's own colour.
            QCOMPARE(corner.rgb(), kBackground.rgb());
            QCOMPARE(corner.alpha(), 255);
            // A point that must not be plain background, so the fall-back is more than an empty
            // square.
            QVERIFY(shown.pixelColor(48, 20).rgb() != kBackground.rgb());
        } else {
            // The logo's transparent rounded corner, scaled down from 128 pixels.
            QCOMPARE(corner.alpha(), 0);
            // The shown centre pixel must match the 128-pixel original scaled smoothly to 96,
            // which ties the dialog to that way of scaling.
            const QImage original(QStringLiteral(":/ABOUT_LOGO"));
            QCOMPARE(original.size(), QSize(128, 128));
            QCOMPARE(shown.pixelColor(48, 48).rgb(),
                     original.scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                         .pixelColor(48, 48)
                         .rgb());
        }
    }

    void linksOpenTheirAddresses()
    {
        TFormAbout dlg(nullptr);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const QList<LinkLabel *> legal = dlg.LinkLabelLegal->findChildren<LinkLabel *>();
        for (LinkLabel *link : {dlg.LabelDocs, dlg.LabelEmail, dlg.LabelUpdate, dlg.LabelWebsite,
                                legal.at(0), legal.at(1)})
            QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(4, link->height() / 2));
        const QList<QUrl> expected{
            QUrl(QStringLiteral("https://tarnvel.example.pl/pomoc/")),
            QUrl(QStringLiteral("mailto:pomoc@tarnvel.example.pl")),
            QUrl(QStringLiteral("https://tarnvel.example.pl/pobierz/")),
            QUrl(QStringLiteral("https://tarnvel.example.pl/")),
            QUrl(QStringLiteral("https://tarnvel.example.pl/umowa-licencyjna/")),
            QUrl(QStringLiteral("https://tarnvel.example.pl/licencje-komponentow/"))};
        QCOMPARE(m_opened, expected);
        QCOMPARE(dlg.LabelEmail->text(), QStringLiteral("pomoc@tarnvel.example.pl"));
        QCOMPARE(dlg.LabelWebsite->text(), QStringLiteral("www.tarnvel.example.pl"));

        // From the keyboard: Enter on a link opens it and does not close the dialog.
        m_opened.clear();
        dlg.LabelUpdate->setFocus();
        QTest::keyClick(dlg.LabelUpdate, Qt::Key_Return);
        // Enter activates the focused link rather than the default Close button, so the dialog
        // stays open.
        QCOMPARE(m_opened,
                 QList<QUrl>{QUrl(QStringLiteral("https://tarnvel.example.pl/pobierz/"))});
        QVERIFY(dlg.isVisible());
        // A press dragged off the link opens nothing.
        m_opened.clear();
        QTest::mousePress(dlg.LabelDocs, Qt::LeftButton, {}, QPoint(4, 4));
        // The release falls at y = 400, far outside the label, so the click is abandoned.
        QTest::mouseRelease(dlg.LabelDocs, Qt::LeftButton, {}, QPoint(4, 400));
        QVERIFY(m_opened.isEmpty());
    }

    // With nothing to open a link (no handler here, no browser on the platform) the click
    // comes back at once and the dialog goes on working.
    void linkWithoutBrowser()
    {
        // Only mailto loses its handler; https links keep going to openUrl. The handler is put
        // back at the end of the test.
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        TFormAbout dlg(nullptr);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(dlg.LabelEmail, Qt::LeftButton, {}, QPoint(4, 4));
        // Two seconds is the bound for the click to return when no program can take the link.
        QVERIFY(clock.elapsed() < 2000);
        QVERIFY(dlg.isVisible());
        QTest::mouseClick(dlg.ButtonCopyVersion, Qt::LeftButton);
        // The copy button still reacts, which shows the dialog keeps working after the failed
        // link.
        QVERIFY(!dlg.ButtonCopyVersion->isEnabled());
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), this, "openUrl");
    }

    // "O programie..." on the real main window opens the dialog modally over it; Escape and
    // "Zamknij" both close it, and it is freed.
    void menuItemOpensDialog()
    {
        // The main window gets its own temporary storage.
        TempStorage storage;
        int prompts = 0;
        // Every message box is answered with mrNo and counted. At start-up the window raises
        // exactly one, which is waited for before the menu is used.
        setMojDBoxInterceptor([&](const MojDBoxCall &, QMessageBox *) {
            ++prompts;
            return int(mrNo);
        });
        Tfm_msglist window;
        QVERIFY(window.FormCreate());
        window.show();
        QTRY_COMPARE_WITH_TIMEOUT(prompts, 1, 8000);
        QVERIFY(window.oprogramie1->isEnabled());
        QCOMPARE(plain(window.oprogramie1->text()), QStringLiteral("O programie..."));

        // Off the screen's centre (800 x 800 here), so that "centred on the owner" means
        // something, and small enough for the dialog to fit on the screen around its centre.
        window.resize(700, 500);
        window.move(20, 150);
        // Waits until the move has taken effect before any centring is measured.
        QTRY_COMPARE(window.pos(), QPoint(20, 150));
        // First round closes with Escape, second with the Zamknij button; opening twice also shows
        // the item still works once the first dialog is gone.
        for (const bool byEscape : {true, false}) {
            bool seen = false;
            onModal<TFormAbout>(QStringLiteral("the about dialog"), [&](TFormAbout *dlg) {
                // Modal, over the main window and centred on it.
                const QPoint offset =
                    dlg->frameGeometry().center() - window.frameGeometry().center();
                // Two pixels of Manhattan distance allow for centre rounding on each axis.
                const bool placed = dlg->parentWidget() == &window && dlg->isModal() &&
                                    offset.manhattanLength() <= 2;
                if (byEscape)
                    QTest::keyClick(dlg, Qt::Key_Escape);
                else
                    QTest::mouseClick(dlg->ButtonClose, Qt::LeftButton);
                // Closed by the key or the button, not by the wait that closes what is left.
                seen = placed && !dlg->isVisible();
            });
            window.oprogramie1->trigger();
            // seen is set only inside the handler, so a dialog that never opened, or one left
            // open, leaves it false.
            QVERIFY(seen);
            // No child named FormAbout may remain: the closed dialog must be freed, not only
            // hidden.
            QVERIFY(!window.findChild<QDialog *>(QStringLiteral("FormAbout")));
        }
    }
};

int main(int argc, char **argv)
{
    // The tests run under TarnvelApplication instead of the plain application object that
    // QTEST_MAIN would create.
    TarnvelApplication app(argc, argv);
    TestAbout test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_about.moc"
