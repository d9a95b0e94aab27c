// Which splash picture fits which screen, where it goes among several screens, and the
// version texts of the About dialog.

#include "shell/SplashRules.h"
#include "shell/VersionInfo.h"

#include <QTest>

// Each _data slot fills a table of rows, and its partner slot runs once per row, fetching the
// columns by the names given to addColumn.
class TestShellRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pickPicture_data();
    void pickPicture();
    void bestMonitor_data();
    void bestMonitor();
    void centred_data();
    void centred();
    void versionText_data();
    void versionText();
    void buildInfoAndReport();
};

void TestShellRules::pickPicture_data()
{
    QTest::addColumn<QSize>("workArea");
    QTest::addColumn<QString>("name");
    // Halving 1920 x 1040 gives 960 x 520. The rows at 1920 x 1197 and 1920 x 1199 put the
    // SPLASH_960 height threshold at 600, which 520 misses, so the next size down, SPLASH_720, is
    // expected.
    QTest::newRow("full HD less a task bar") << QSize(1920, 1040) << "SPLASH_720";
    QTest::newRow("1440p") << QSize(2560, 1400) << "SPLASH_960";
    QTest::newRow("4K") << QSize(3840, 2100) << "SPLASH_1600";
    // Half of 800 x 560 is 400 x 280, and SPLASH_480 is still expected. The smallest picture is
    // the fallback whenever nothing larger fits, including for an invalid QSize.
    QTest::newRow("nothing fits half of 800 x 560") << QSize(800, 560) << "SPLASH_480";
    QTest::newRow("smaller still") << QSize(640, 400) << "SPLASH_480";
    QTest::newRow("no screen") << QSize() << "SPLASH_480";
    QTest::newRow("exactly twice the smallest") << QSize(960, 600) << "SPLASH_480";
    // 897 / 2 = 448.5, which round-half-to-even takes to 448. That is under 450, so this row falls
    // back to SPLASH_480. At 899 the half, 449.5, goes to the even 450 and SPLASH_720 fits.
    QTest::newRow("three pixels short of twice the middle") << QSize(1440, 897) << "SPLASH_480";
    QTest::newRow("odd height 899 rounds up to 450") << QSize(1440, 899) << "SPLASH_720";
    // 1440 x 900 halves to exactly 720 x 450 and picks SPLASH_720, so reaching a picture's
    // threshold counts as fitting.
    QTest::newRow("twice the middle") << QSize(1440, 900) << "SPLASH_720";
    // 1919 / 2 = 959.5 goes to the even 960; 1921 / 2 = 960.5 also to 960.
    QTest::newRow("odd width 1919 rounds up to even") << QSize(1919, 1200) << "SPLASH_960";
    QTest::newRow("odd width 1921 rounds down to even") << QSize(1921, 1200) << "SPLASH_960";
    // 1917 / 2 = 958.5 rounds to the even 958, two pixels short of 960, so SPLASH_960 misses and
    // SPLASH_720 is chosen.
    QTest::newRow("odd width 1917 is 958") << QSize(1917, 1200) << "SPLASH_720";
    QTest::newRow("odd height 1199 rounds up to 600") << QSize(1920, 1199) << "SPLASH_960";
    QTest::newRow("odd height 1201 rounds down to 600") << QSize(1920, 1201) << "SPLASH_960";
    // Height follows the same rule: 1197 / 2 = 598.5 becomes 598, just under 600.
    QTest::newRow("odd height 1197 is 598") << QSize(1920, 1197) << "SPLASH_720";
    // Width alone does not decide. Half of 700 is 350, below the 450 the rows set for SPLASH_720,
    // so the ample 2560 half-width does not help.
    QTest::newRow("wide but low") << QSize(5120, 700) << "SPLASH_480";
}

void TestShellRules::pickPicture()
{
    QFETCH(QSize, workArea);
    QFETCH(QString, name);
    QCOMPARE(SplashRules::pickResourceName(workArea), name);
}

void TestShellRules::bestMonitor_data()
{
    QTest::addColumn<QPoint>("cursor");
    QTest::addColumn<QList<QRect>>("monitors");
    QTest::addColumn<int>("best");
    // QRect's right() and bottom() are inclusive. So left covers x 0..1919 and y 0..1079, and
    // right starts at x 1920 and reaches y 1439: the two share an edge but no pixel.
    const QRect left(0, 0, 1920, 1080);
    const QRect right(1920, 0, 2560, 1440);
    QTest::newRow("on the first") << QPoint(100, 100) << QList<QRect>{left, right} << 0;
    QTest::newRow("on the second") << QPoint(2000, 1300) << QList<QRect>{left, right} << 1;
    // 1919, 1079 is exactly left.right() and left.bottom(), still inside it. One pixel further in
    // x belongs to the right screen.
    QTest::newRow("last pixel of the first")
        << QPoint(1919, 1079) << QList<QRect>{left, right} << 0;
    QTest::newRow("first pixel of the second") << QPoint(1920, 0) << QList<QRect>{left, right} << 1;
    // Below the shorter left screen: off every screen, nearest to the right one's edge.
    QTest::newRow("gap under the shorter screen")
        << QPoint(1900, 1400) << QList<QRect>{left, right} << 1;
    // In the gap row above, 1900, 1400 lies 321 pixels below the left screen and 20 pixels left of
    // the right one. Here, from -500, 10, the left edge is 500 away and the right 2420, so the
    // nearer screen wins even though the cursor is on neither.
    QTest::newRow("far left of everything") << QPoint(-500, 10) << QList<QRect>{left, right} << 0;
    // QRect(-1280, 0, 1280, 800) covers x -1280..-1, so -10, 10 falls inside index 0, the screen
    // listed before the one at the origin.
    QTest::newRow("screen left of the origin")
        << QPoint(-10, 10) << QList<QRect>{QRect(-1280, 0, 1280, 800), left} << 0;
    // An empty list has no index to give, so -1 is expected rather than 0.
    QTest::newRow("no screens") << QPoint(0, 0) << QList<QRect>{} << -1;
}

void TestShellRules::bestMonitor()
{
    QFETCH(QPoint, cursor);
    QFETCH(QList<QRect>, monitors);
    QFETCH(int, best);
    QCOMPARE(SplashRules::bestMonitor(cursor, monitors), best);
}

void TestShellRules::centred_data()
{
    QTest::addColumn<QRect>("workArea");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("topLeft");
    // The top-left is the work area's origin plus half the leftover space: (1920 - 720) / 2 = 600
    // and (1040 - 450) / 2 = 295.
    QTest::newRow("full HD") << QRect(0, 0, 1920, 1040) << QSize(720, 450) << QPoint(600, 295);
    // (1919 - 960) / 2 = 479.5 and (1041 - 600) / 2 = 220.5 both lose their half.
    QTest::newRow("odd remainder truncated")
        << QRect(0, 0, 1919, 1041) << QSize(960, 600) << QPoint(479, 220);
    // The work area's own offset is added: x = 1920 + (2560 - 960) / 2 and y = 32 + (1408 - 600) /
    // 2.
    QTest::newRow("second screen with a top panel")
        << QRect(1920, 32, 2560, 1408) << QSize(960, 600) << QPoint(1920 + 800, 32 + 404);
    // The smallest picture on a screen smaller than it: centred, overhanging evenly.
    QTest::newRow("larger than the screen")
        << QRect(0, 0, 400, 280) << QSize(480, 300) << QPoint(-40, -10);
    // (479 - 480) / 2 is -0.5. C++ integer division truncates it to 0 rather than flooring it to
    // -1, so the point stays at the origin. A larger overhang such as (400 - 480) / 2 = -40 stays
    // negative.
    QTest::newRow("negative odd overhang truncates towards zero")
        << QRect(0, 0, 479, 299) << QSize(480, 300) << QPoint(0, 0);
}

void TestShellRules::centred()
{
    QFETCH(QRect, workArea);
    QFETCH(QSize, window);
    QFETCH(QPoint, topLeft);
    QCOMPARE(SplashRules::centredTopLeft(workArea, window), topLeft);
}

void TestShellRules::versionText_data()
{
    QTest::addColumn<QString>("recorded");
    QTest::addColumn<QString>("text");
    // A valid record has exactly four dot-separated decimal parts. The first three form the
    // version and the fourth becomes the build number.
    QTest::newRow("first release") << "1.0.0.0"
                                   << "1.0.0 (build 0)";
    QTest::newRow("every part") << "2.13.4.1087"
                                << "2.13.4 (build 1087)";
    // The trailing newline is dropped before the parts are checked.
    QTest::newRow("record ends with a newline") << "0.1.0.0\n"
                                                << "0.1.0 (build 0)";
    // 65535 is the largest unsigned 16-bit value and the highest any part may hold. 65536, in its
    // own row below, rejects the record.
    QTest::newRow("largest parts") << "65535.65535.65535.65535"
                                   << "65535.65535.65535 (build 65535)";
    // Every rejected record, from empty to non-text bytes, yields the same "nieznana" text, never
    // a partial version.
    QTest::newRow("nothing recorded") << ""
                                      << "nieznana";
    QTest::newRow("three parts") << "1.2.3"
                                 << "nieznana";
    QTest::newRow("five parts") << "1.2.3.4.5"
                                << "nieznana";
    QTest::newRow("part past 16 bits") << "1.65536.0.0"
                                       << "nieznana";
    QTest::newRow("empty part") << "1..3.4"
                                << "nieznana";
    // Only digits count. A minus sign, letters or an empty part between two dots all reject the
    // whole record.
    QTest::newRow("sign") << "1.-2.3.4"
                          << "nieznana";
    QTest::newRow("letters") << "1.2.3.beta"
                             << "nieznana";
    QTest::newRow("garbage bytes") << QString::fromLatin1("\x89PNG\r\n") << "nieznana";
}

void TestShellRules::versionText()
{
    QFETCH(QString, recorded);
    QFETCH(QString, text);
    QCOMPARE(VersionInfo::versionText(recorded), text);
}

void TestShellRules::buildInfoAndReport()
{
    // platformText is read once and reused below. The buildInfo and report expectations therefore
    // hold on any platform, even though the exact text is checked only on Linux.
    const QString platform = VersionInfo::platformText();
#if defined(Q_OS_LINUX)
    // QSysInfo::WordSize is the pointer width in bits, 32 or 64.
    QCOMPARE(platform, QStringLiteral("Linux %1-bit").arg(QSysInfo::WordSize));
#endif
    // The date is the local one: just before midnight UTC is already the next day in Warsaw.
    qputenv("TZ", "Europe/Warsaw");
    // TZ is set before this QDateTime is built and converted. With that zone in force, 23:30 UTC
    // becomes 00:30 local time, so the expected day is the one after the UTC date.
    const QDateTime late(QDate(2026, 3, 14), QTime(23, 30), Qt::UTC);
    QCOMPARE(VersionInfo::buildInfo(late, platform),
             QStringLiteral("Skompilowano: 2026-03-15 · ") + platform);
    // An invalid QDateTime drops the "Skompilowano" prefix and the separator, leaving the platform
    // text alone.
    QCOMPARE(VersionInfo::buildInfo(QDateTime(), platform), platform);

    const QString report = VersionInfo::versionReport(
        QStringLiteral("1.0.0 (build 0)"), QStringLiteral("Linux 64-bit"),
        QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    // Comparing UTF-8 bytes makes the CRLF after every line, including the last, part of the
    // check, as well as the fixed name before the version and the "System: " label before the
    // third text.
    QCOMPARE(report.toUtf8(), QByteArray("Tarnvel 1.0.0 (build 0)\r\nLinux 64-bit\r\n"
                                         "System: Debian GNU/Linux 12 (bookworm)\r\n"));
}

// QTEST_GUILESS_MAIN builds main() around a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestShellRules)
#include "test_shellrules.moc"
