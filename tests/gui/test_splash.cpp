// The splash screen on a desktop of two screens (the offscreen platform is given two): it opens
// on the screen under the cursor, centred in its work area, in the size that screen calls for,
// closes itself after two seconds, and the real main window's first-run prompt waits for it.

#include "app/TarnvelApplication.h"
#include "app/Tfm_msglist.h"
#include "shell/USplash.h"
#include "storage/TarnvelError.h"
#include "storage/fvar.h"
#include "tests/support/LocalTimeServer.h"
#include "tests/support/TempStorage.h"
#include "uikit/MojDBox.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Two screens side by side: a small one at the origin and a large one to its right.
const QRect kSmall(0, 0, 1280, 800);
const QRect kLarge(1280, 0, 2560, 1400);

struct PromptSeen
{
    qint64 afterCreate = -1;
    bool splashGone = false;
};

bool anySplashVisible()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QWidget *>(w) && w->objectName() == QLatin1String("frmSplash") &&
            w->isVisible())
            return true;
    return false;
}

} // namespace

class TestSplash : public QObject
{
    Q_OBJECT
    LocalTimeServer m_timeServer;

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TARNVEL_NTP_HOST", m_timeServer.hostAndPort());
        QCOMPARE(QGuiApplication::screens().size(), 2);
    }
    void cleanup()
    {
        TfrmSplash::setResourceRoot(QStringLiteral(":/"));
        setMojDBoxInterceptor(nullptr);
        skrzynki.clear();
        winstate = Twinstate();
    }

    void followsTheCursor_data()
    {
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QSize>("picture");
        // Half of 1280 x 800 is 640 x 400: only the smallest fits.
        QTest::newRow("small screen") << QPoint(600, 400) << kSmall << QSize(480, 300);
        // Half of 2560 x 1400 is 1280 x 700.
        QTest::newRow("large screen") << QPoint(3000, 1000) << kLarge << QSize(960, 600);
        // Under the small screen, off both: the large one is nearer.
        QTest::newRow("off every screen") << QPoint(1270, 1300) << kLarge << QSize(960, 600);
    }
    void followsTheCursor()
    {
        QFETCH(QPoint, cursor);
        QFETCH(QRect, screen);
        QFETCH(QSize, picture);
        QCursor::setPos(cursor);
        QCOMPARE(QCursor::pos(), cursor);

        QPointer<TfrmSplash> splash = new TfrmSplash(nullptr);
        splash->show();
        QVERIFY(QTest::qWaitForWindowExposed(splash));
        QCOMPARE(splash->screen()->geometry(), screen);
        QCOMPARE(splash->size(), picture);
        QCOMPARE(splash->FImage->pixmap().size(), picture);
        QCOMPARE(splash->geometry().center(), screen.center());
        QVERIFY(splash->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(splash->windowFlags() & Qt::FramelessWindowHint);
        splash->close();
        QTRY_VERIFY(splash.isNull());
    }

    void closesItselfAfterTwoSeconds()
    {
        QCursor::setPos(kSmall.center());
        QElapsedTimer clock;
        clock.start();
        frmSplash = new TfrmSplash(nullptr);
        QPointer<TfrmSplash> splash = frmSplash;
        splash->show();
        QTest::qWait(1700);
        QVERIFY(splash && splash->isVisible());
        QCOMPARE(frmSplash, splash.data());
        QTRY_VERIFY_WITH_TIMEOUT(splash.isNull(), 2000);
        QVERIFY(clock.elapsed() >= 2000);
        QCOMPARE(frmSplash, nullptr);
    }

    void missingPictureIsAnError()
    {
        QTemporaryDir empty;
        TfrmSplash::setResourceRoot(empty.path() + QLatin1Char('/'));
        QVERIFY_THROWS_EXCEPTION(TarnvelError, (void)TfrmSplash(nullptr));
        // A file that is not a picture at all.
        QFile bad(empty.filePath(QStringLiteral("SPLASH_480")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a picture");
        bad.close();
        QCursor::setPos(kSmall.center());
        QVERIFY_THROWS_EXCEPTION(TarnvelError, (void)TfrmSplash(nullptr));
    }

    // The real main window of a first run: the splash screen on the user's screen while the
    // storage is made, and the first-run prompt only once it has gone.
    void mainWindowPromptsAfterSplash()
    {
        TempStorage storage;
        QCursor::setPos(QPoint(3000, 700));
        PromptSeen seen;
        QElapsedTimer clock;
        setMojDBoxInterceptor([&](const MojDBoxCall &, QMessageBox *) {
            seen.afterCreate = clock.elapsed();
            seen.splashGone = !frmSplash && !anySplashVisible();
            return int(mrNo);
        });
        Tfm_msglist window;
        clock.start();
        QVERIFY(window.FormCreate());
        QVERIFY(frmSplash);
        QPointer<TfrmSplash> splash = frmSplash;
        QVERIFY(splash->isVisible());
        QCOMPARE(splash->parentWidget(), &window);
        QTRY_COMPARE(splash->screen()->geometry(), kLarge);
        QCOMPARE(splash->geometry().center(), kLarge.center());
        window.show();

        QTRY_VERIFY_WITH_TIMEOUT(seen.afterCreate >= 0, 8000);
        QVERIFY(seen.splashGone);
        QVERIFY2(seen.afterCreate >= 2000, qPrintable(QString::number(seen.afterCreate)));
        QVERIFY(splash.isNull());
    }

    // A window closed within the two seconds takes its splash screen along, and nothing is
    // left pointing at it: the next window's first-run prompt must not wait for a ghost.
    void ownerGoesFirst()
    {
        TempStorage storage;
        {
            Tfm_msglist window;
            QVERIFY(window.FormCreate());
            QVERIFY(frmSplash);
        }
        QCOMPARE(frmSplash, nullptr);
        QVERIFY(!anySplashVisible());
    }

    // Without its pictures the program still starts, without a splash screen.
    void mainWindowStartsWithoutPictures()
    {
        TempStorage storage;
        QTemporaryDir empty;
        TfrmSplash::setResourceRoot(empty.path() + QLatin1Char('/'));
        int prompts = 0;
        setMojDBoxInterceptor([&](const MojDBoxCall &, QMessageBox *) {
            ++prompts;
            return int(mrNo);
        });
        Tfm_msglist window;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no splash screen")));
        QVERIFY(window.FormCreate());
        QCOMPARE(frmSplash, nullptr);
        QVERIFY(!anySplashVisible());
        window.show();
        QTRY_COMPARE_WITH_TIMEOUT(prompts, 1, 5000);
    }
};

int main(int argc, char **argv)
{
    // The offscreen platform with two screens, as set out above.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 2;
    auto screen = [](const char *name, const QRect &r) {
        return QStringLiteral("{\"name\": \"%1\", \"x\": %2, \"y\": %3, \"width\": %4, "
                              "\"height\": %5, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, "
                              "\"dpr\": 1}")
            .arg(QLatin1String(name))
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height());
    };
    file.write(QStringLiteral("{\"screens\": [%1, %2]}")
                   .arg(screen("small", kSmall), screen("large", kLarge))
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    TarnvelApplication app(argc, argv);
    TestSplash test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_splash.moc"
