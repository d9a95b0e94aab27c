// The whole-folder read as an object: one page per turn of the event loop, progress after
// each further page, finished exactly once however it ends (read whole, cancelled while a
// page is awaited or after a page, a fetch that raises), and what a fetch raised handed to
// the caller instead of escaping into the event loop.

#include "browse/FolderRead.h"
#include "storage/TarnvelError.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

// A folder of `size` messages M0… served in pages of at most 4, each answer with its total.
QJsonValue page(int size, int offset)
{
    QJsonArray msgs;
    for (int i = offset; i < std::min(size, offset + 4); ++i)
        msgs.append(
            QJsonObject{{"messageMetadata", QJsonObject{{"messageId", QString("M%1").arg(i)}}}});
    return QJsonObject{{"messages", msgs}, {"total", size}};
}

int offsetOf(const TQueryParams &params)
{
    for (const auto &p : params)
        if (p.first == QLatin1String("offset"))
            return p.second.toInt();
    return 0;
}

} // namespace

class TestFolderRead : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endings_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("fetches");
        QTest::addColumn<int>("messages");
        QTest::addColumn<int>("progress");
        QTest::addColumn<bool>("raised");
        QTest::newRow("read whole") << "whole" << 3 << 10 << 2 << false;
        QTest::newRow("cancelled after a page") << "cancelAtProgress" << 2 << 8 << 1 << false;
        QTest::newRow("cancelled while a page is awaited")
            << "cancelInFetch" << 2 << 4 << 0 << false;
        QTest::newRow("a fetch raises") << "raise" << 2 << 4 << 0 << true;
    }
    void endings()
    {
        QFETCH(QString, how);
        QFETCH(int, fetches);
        QFETCH(int, messages);
        QFETCH(int, progress);
        QFETCH(bool, raised);

        FolderRead *readPtr = nullptr;
        int asked = 0;
        FolderPages pages;
        pages.fetch = [&](const TQueryParams &params) {
            ++asked;
            if (asked == 2 && how == "raise")
                throw TarnvelError(QStringLiteral("Brak połączenia"));
            if (asked == 2 && how == "cancelInFetch")
                readPtr->cancel();
            return page(10, offsetOf(params));
        };
        FolderRead read(folderquery("AE:PL-1", "Biuro", 0, "INBOX", "x"), pages);
        readPtr = &read;
        QSignalSpy finished(&read, &FolderRead::finished);
        QSignalSpy progressSpy(&read, &FolderRead::progress);
        if (how == "cancelAtProgress")
            connect(&read, &FolderRead::progress, &read, [&read] { read.cancel(); });

        read.run();
        // The first page only: the others come in later turns of the event loop.
        QCOMPARE(asked, 1);
        QCOMPARE(read.state(), FolderRead::State::Reading);
        QVERIFY(finished.wait(5000));
        QTest::qWait(50); // a step still queued must not run on
        QCOMPARE(finished.size(), 1);
        QCOMPARE(asked, fetches);
        QCOMPARE(int(read.messages().size()), messages);
        QCOMPARE(int(progressSpy.size()), progress);
        if (progress > 0)
            QCOMPARE(progressSpy.first(), QVariantList({8, qint64(10)}));
        QCOMPARE(bool(read.error()), raised);
        QCOMPARE(read.state(), FolderRead::State::Finished);
    }

    // A folder that fits the first answer ends within run(), before any wait could begin.
    void oneAnswerEndsAtOnce()
    {
        FolderPages pages;
        pages.fetch = [](const TQueryParams &params) { return page(3, offsetOf(params)); };
        FolderRead read(folderquery("AE:PL-1", "Biuro", 0, "INBOX", "x"), pages);
        QSignalSpy finished(&read, &FolderRead::finished);
        read.run();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(int(read.messages().size()), 3);
        read.cancel();
        QCOMPARE(finished.size(), 1);
        QVERIFY(!read.cancelled());
    }
};

QTEST_MAIN(TestFolderRead)
#include "test_folderread.moc"
