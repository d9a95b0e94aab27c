// The message list's store: filling from a list answer, the check boxes, sorting.

#include "browse/MessageGrid.h"
#include "browse/MessageListQuery.h"
#include "service/Resources.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

QVector<MessageSummary> parse(const char *json)
{
    return readMessageList(QJsonDocument::fromJson(json).object());
}

QStringList column(const MessageGrid &g, int col)
{
    QStringList out;
    for (int r = 1; r < g.rowCount(); ++r)
        out << g.cell(col, r);
    return out;
}

MessageGrid gridWith(const QStringList &subjects)
{
    MessageGrid g;
    QVector<MessageSummary> msgs;
    for (int i = 0; i < subjects.size(); ++i) {
        MessageSummary m;
        m.messageId = QStringLiteral("M%1").arg(i);
        m.subject = subjects[i];
        msgs << m;
    }
    g.fill(msgs, 0, QStringLiteral("Biuro"));
    return g;
}

} // namespace

class TestMessageGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fillReadsEachCellOnItsOwn()
    {
        MessageGrid g;
        g.fill(parse(R"({"messages":[
            {"messageMetadata":{"messageId":"M1","subject":"Wezwanie","timestamp":"2024-05-06T22:30:00Z",
              "receiptDate":"2024-05-07T08:00:00Z","from":{"eDeliveryAddress":"AE:PL-1",
              "contributor":{"companyName":"Sąd Rejonowy"}}},
             "messageControlData":{"opened":true,"daysToReceive":"14"}},
            {"messageMetadata":{"messageId":"M2","timestamp":"not a date","receiptDate":7,
              "from":"nobody"},"messageControlData":{"opened":"yes"}},
            7]})"),
               1, QStringLiteral("Urząd"));
        QCOMPARE(g.rowCount(), 4); // titles + three rows; row 1 was reused
        // Warsaw is two hours ahead in May: the arrival is already the next day there.
        QCOMPARE(g.cell(colArrival, 1), QString("2024-05-07"));
        QCOMPARE(g.cell(colReceipt, 1), QString("2024-05-07 10:00:00"));
        QCOMPARE(g.cell(colSender, 1), QString::fromUtf8("Sąd Rejonowy"));
        QCOMPARE(g.cell(colOpened, 1), QString("1"));
        QCOMPARE(g.cell(colMessageId, 1), QString("M1"));
        QCOMPARE(g.cell(colFromAddress, 1), QString("AE:PL-1"));
        QCOMPARE(g.cell(colMboxIdx, 1), QString("1"));
        QCOMPARE(g.cell(colDaysLeft, 1), QString("14"));
        QCOMPARE(g.cell(colMailbox, 1), QString::fromUtf8("Urząd"));
        // Bad members leave their own cells empty; the rest of the row is there.
        QCOMPARE(g.cell(colArrival, 2), QString());
        QCOMPARE(g.cell(colReceipt, 2), QString());
        QCOMPARE(g.cell(colSender, 2), QString());
        QCOMPARE(g.cell(colOpened, 2), QString());
        QCOMPARE(g.cell(colMessageId, 2), QString("M2"));
        QVERIFY(g.holdsMessage(3));
        QCOMPARE(g.cell(colMessageId, 3), QString());
    }

    void emptyAnswerKeepsOneEmptyRow()
    {
        MessageGrid g;
        g.fill(parse(R"({"messages":[]})"), 0, "Biuro");
        g.fill(parse(R"({"messages":{}})"), 0, "Biuro");
        QCOMPARE(g.rowCount(), 2);
        QVERIFY(!g.holdsMessage(1));
        g.checkAllClicked();
        QCOMPARE(g.cell(colChecked, 0), QString("1"));
        QCOMPARE(g.cell(colChecked, 1), QString("0")); // no message: nothing to check
        g.toggleChecked(1);
        QCOMPARE(g.cell(colChecked, 1), QString("0"));
    }

    void checkAllAndSingleRows()
    {
        MessageGrid g = gridWith({"a", "b", "c"});
        g.uncheckAll();
        g.toggleChecked(1);
        g.toggleChecked(3);
        QCOMPARE(column(g, colChecked), QStringList({"1", "0", "1"}));
        g.checkAllClicked(); // the title's box was clear: everything is checked
        QCOMPARE(column(g, colChecked), QStringList({"1", "1", "1"}));
        QCOMPARE(g.cell(colChecked, 0), QString("1"));
        g.toggleChecked(2); // one row toggled clears the title's box
        QCOMPARE(g.cell(colChecked, 0), QString("0"));
        g.checkAllClicked();
        g.checkAllClicked();
        QCOMPARE(column(g, colChecked), QStringList({"0", "0", "0"}));
    }

    void compare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("numbers, not text") << "9"
                                           << "10" << -1;
        QTest::newRow("negative numbers") << "-3"
                                          << "2" << -1;
        QTest::newRow("number and text: as text") << "10"
                                                  << "abc" << -1;
        QTest::newRow("case ignored") << "abc"
                                      << "ABD" << -1;
        QTest::newRow("same but case") << "Temat"
                                       << "temat" << 0;
        QTest::newRow("Polish: Ł after L") << QString::fromUtf8("Łódź") << "Lublin" << 1;
        QTest::newRow("Polish: ą after a") << QString::fromUtf8("ąb") << "az" << 1;
        QTest::newRow("Polish: ś before t") << QString::fromUtf8("śa") << "ta" << -1;
        QTest::newRow("iso dates in text order") << "2024-05-07"
                                                 << "2024-12-01" << -1;
        QTest::newRow("date-time text order") << "2024-05-07 10:00:00"
                                              << "2024-05-07 09:59:59" << 1;
    }
    void compare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        const int c = compareCells(a, b);
        QCOMPARE((c > 0) - (c < 0), sign);
        const int back = compareCells(b, a);
        QCOMPARE((back > 0) - (back < 0), -sign);
    }

    void sortBlanksLastAscendingFirstDescending()
    {
        MessageGrid g = gridWith({"b", "", "A", "  ", QString::fromUtf8("Ćma"), "c"});
        g.sort(colSubject, true);
        QCOMPARE(column(g, colSubject).mid(0, 4),
                 QStringList({"A", "b", "c", QString::fromUtf8("Ćma")}));
        QCOMPARE(column(g, colSubject).mid(4).join('|').trimmed(), QString("|"));
        QVERIFY(g.cell(colSubject, 0).endsWith(kArrowUp));

        g.sort(colSender, false);
        QVERIFY(!g.cell(colSubject, 0).endsWith(kArrowUp)); // the old arrow is gone
        QVERIFY(g.cell(colSender, 0).endsWith(kArrowDown));

        g.sort(colSubject, false);
        const QStringList desc = column(g, colSubject);
        QCOMPARE(desc.mid(0, 2).join('|').trimmed(), QString("|"));
        QCOMPARE(desc.mid(2), QStringList({QString::fromUtf8("Ćma"), "c", "b", "A"}));
        // Whole rows move together.
        const int r = g.findMessage("M2");
        QCOMPARE(g.cell(colSubject, r), QString("A"));
    }

    // A folder larger than one page: further pages with limit and offset after the query's own
    // parameters, until the total is reached or a page brings nothing new.
    void wholeFolderInPages_data()
    {
        // inFolder: what the service holds when the list is read; answerTotal: what its answers
        // say (-1: no `total`, an older service; -2: the answers claim one more than there is).
        QTest::addColumn<int>("inFolder");
        QTest::addColumn<int>("answerTotal");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("requests");
        QTest::newRow("one page is all") << 8 << 8 << 8 << 0;
        QTest::newRow("300 in pages of 25") << 300 << 300 << 300 << 12;
        QTest::newRow("total says more than there is: stops at an empty page")
            << 30 << -2 << 30 << 2;
        QTest::newRow("no total: read until a page brings nothing") << 30 << -1 << 30 << 2;
        QTest::newRow("no total, a full first page only") << 10 << -1 << 10 << 1;
        QTest::newRow("no total, a short first page") << 4 << -1 << 4 << 1;
        QTest::newRow("empty folder: nothing further asked") << 0 << 0 << 0 << 0;
    }
    void wholeFolderInPages()
    {
        QFETCH(int, inFolder);
        QFETCH(int, answerTotal);
        QFETCH(int, expected);
        QFETCH(int, requests);
        // The service: a first page of 10, later pages capped at 25 whatever is asked.
        auto page = [inFolder, answerTotal](int offset, int limit) {
            QJsonArray msgs;
            for (int i = offset; i < std::min(inFolder, offset + std::min(limit, 25)); ++i)
                msgs.append(QJsonObject{
                    {"messageMetadata", QJsonObject{{"messageId", QString("M%1").arg(i)}}}});
            QJsonObject answer{{"messages", msgs}, {"resultSize", msgs.size()}};
            if (answerTotal >= 0)
                answer.insert("total", answerTotal);
            else if (answerTotal == -2)
                answer.insert("total", inFolder + 1);
            return QJsonValue(answer);
        };
        TMessageListQuery q = folderquery("AE:PL-1", "Biuro", 0, "INBOX", "x");
        QList<TQueryParams> asked;
        FolderPages pages;
        pages.fetch = [&](const TQueryParams &p) {
            asked << p;
            return page(p.value(3).second.toInt(), p.value(2).second.toInt());
        };
        const QVector<MessageSummary> all = readwholefolder(page(0, 10), q, pages);
        QCOMPARE(all.size(), expected);
        QCOMPARE(asked.size(), requests);
        QSet<QString> ids;
        for (const MessageSummary &m : all)
            ids.insert(m.messageId);
        QCOMPARE(ids.size(), all.size()); // each message once
        if (!asked.isEmpty()) {
            const TQueryParams first = asked.first();
            QCOMPARE(first.value(0), qMakePair(QString("format"), QString("metadata")));
            QCOMPARE(first.value(1), qMakePair(QString("label"), QString("INBOX")));
            QCOMPARE(first.value(2).first, QString("limit"));
            QCOMPARE(first.value(3).first, QString("offset"));
        }
    }

    void laterAnswerTotalWins()
    {
        // The folder grew while it was read: the first answer said 12, the next says 14.
        auto msgs = [](int from, int to) {
            QJsonArray a;
            for (int i = from; i < to; ++i)
                a.append(QJsonObject{
                    {"messageMetadata", QJsonObject{{"messageId", QString("M%1").arg(i)}}}});
            return a;
        };
        const QJsonValue first(QJsonObject{{"messages", msgs(0, 10)}, {"total", 12}});
        QStringList offsets;
        FolderPages pages;
        pages.fetch = [&](const TQueryParams &p) {
            offsets << p.value(3).second;
            const int at = p.value(3).second.toInt();
            return QJsonValue(
                QJsonObject{{"messages", msgs(at, std::min(at + 2, 14))}, {"total", 14}});
        };
        const QVector<MessageSummary> all =
            readwholefolder(first, folderquery("AE:PL-1", "B", 0, "INBOX", "x"), pages);
        QCOMPARE(all.size(), 14);
        QCOMPARE(offsets, QStringList({"10", "12"}));
    }

    void pagesSkipMessagesAlreadyListed()
    {
        // The folder changed between pages: the next page repeats two messages.
        TMessageListQuery q = folderquery("AE:PL-1", "Biuro", 0, "INBOX", "x");
        auto msg = [](const char *id) {
            return QJsonObject{{"messageMetadata", QJsonObject{{"messageId", id}}}};
        };
        const QJsonValue first(
            QJsonObject{{"messages", QJsonArray{msg("A"), msg("B")}}, {"total", 4}});
        int calls = 0;
        FolderPages pages;
        pages.fetch = [&](const TQueryParams &) {
            ++calls;
            return QJsonValue(QJsonObject{{"messages", QJsonArray{msg("B"), msg("C")}}});
        };
        const QVector<MessageSummary> all = readwholefolder(first, q, pages);
        QStringList ids;
        for (const MessageSummary &m : all)
            ids << m.messageId;
        QCOMPARE(ids, QStringList({"A", "B", "C"}));
        QCOMPARE(calls, 2); // the second page brought nothing new
    }

    void cleanRemovesArrowsAndRows()
    {
        MessageGrid g = gridWith({"x", "y"});
        g.sort(colSubject, true);
        g.clean();
        QCOMPARE(g.rowCount(), 2);
        QVERIFY(!g.holdsMessage(1));
        QCOMPARE(g.cell(colSubject, 0), QString("Temat"));
        QCOMPARE(g.findMessage("M0"), -1);
    }
};

QTEST_MAIN(TestMessageGrid)
#include "test_messagegrid.moc"
