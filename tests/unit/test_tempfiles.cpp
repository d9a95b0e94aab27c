// Opened attachments do not outlive the program in the private temporary folder: the files
// this run published go when it ends, and files a crashed run left go after a day.

#include "browse/PrivateFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A failing QVERIFY returns from this helper only, so the calling test goes on and fails at its
// later checks.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Moves the file's modification time `secs` seconds into the past, counted from the current UTC
// time.
void age(const QString &path, qint64 secs)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-secs),
                          QFileDevice::FileModificationTime));
}

} // namespace

class TestTempFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void publishedFilesGoAtTheEnd();
    void staleFilesGoAtStart();
};

void TestTempFiles::publishedFilesGoAtTheEnd()
{
    QTemporaryDir dir;
    // Not published by this run, so `removepublishedfiles` must leave it alone.
    const QString left = dir.filePath(QStringLiteral("inny.pdf")); // not ours
    writeFile(left, "x");
    QStringList published;
    // The second name has a Polish letter and a blank, so publishing must cope with both.
    for (const QString &name : {QStringLiteral("pismo.pdf"), QStringLiteral("zał 2.txt")}) {
        // Each staged file lives for one loop pass only. `publish` returns the final path, which
        // is kept so the files can be checked after the object is gone.
        StagedFile staged(dir.path());
        staged.device().write("treść");
        published << staged.publish(name);
    }
    for (const QString &path : published)
        QVERIFY(QFile::exists(path));
    removepublishedfiles();
    for (const QString &path : published)
        QVERIFY2(!QFile::exists(path), qPrintable(path));
    QVERIFY(QFile::exists(left));
}

void TestTempFiles::staleFilesGoAtStart()
{
    QTemporaryDir dir;
    struct Case
    {
        QString name;
        qint64 ageSecs;
        bool stays;
    };
    // The cases sit on both sides of the 24-hour limit passed below. Files of 25 hours and 30 days
    // go, the dot-named one included, while files of 23 hours and of zero age stay.
    const Case cases[] = {
        {QStringLiteral("stary.pdf"), 25 * 60 * 60, false},
        {QStringLiteral(".ukryty-stary"), 30 * 24 * 60 * 60, false},
        {QStringLiteral("wczorajszy-ale-mlodszy.pdf"), 23 * 60 * 60, true},
        {QStringLiteral("nowy.pdf"), 0, true},
    };
    for (const Case &c : cases) {
        writeFile(dir.filePath(c.name), "x");
        age(dir.filePath(c.name), c.ageSecs);
    }
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));

    // The returned count is 2 because only the two files older than the limit are removed. The
    // subfolder is neither removed nor counted.
    QCOMPARE(removestalefiles(dir.path(), 24 * 60 * 60), 2);
    for (const Case &c : cases)
        QVERIFY2(QFile::exists(dir.filePath(c.name)) == c.stays, qPrintable(c.name));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("folder"))).isDir()); // only plain files
}

QTEST_GUILESS_MAIN(TestTempFiles)
#include "test_tempfiles.moc"
