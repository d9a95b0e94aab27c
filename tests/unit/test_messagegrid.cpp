// The message list's store: filling from a list answer, the check boxes, sorting.

#include "browse/ColumnSubsetModel.h"
#include "browse/MessageGrid.h"
#include "browse/MessageListQuery.h"
#include "service/Resources.h"

#include <QAbstractItemModelTester>
#include <QAbstractTableModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <algorithm>
#include <numeric>

namespace {

// Reads the list from the answer's top-level object. Text that is not valid JSON gives an empty
// object.
QVector<MessageSummary> parse(const char *json)
{
    return readMessageList(QJsonDocument::fromJson(json).object());
}

// Starts at row 1 because row 0 holds the column titles and the sort arrow.
QStringList column(const MessageGrid &g, int col)
{
    QStringList out;
    for (int r = 1; r < g.rowCount(); ++r)
        out << g.cell(col, r);
    return out;
}

// Messages get the identifiers M0, M1, … in the order the subjects are given, so findMessage("M2")
// finds the third subject. All of them are filled as mailbox 0, "Biuro".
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

// A small table for the column subset: rows of five texts, reset, sorted, changed, inserted
// and removed the way a list model does it.
class Cells : public QAbstractTableModel
{
public:
    // Each row has five texts. Column 2 holds the key that sortBy uses in the tests.
    QVector<QStringList> rows;

    // A flat table: a valid parent has no rows or columns.
    int rowCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : rows.size(); }
    int columnCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex &i, int role) const override
    {
        if (!i.isValid() || role != Qt::DisplayRole)
            return {};
        return rows.at(i.row()).at(i.column());
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return QStringLiteral("k%1").arg(s);
    }
    void reset(const QVector<QStringList> &r)
    {
        beginResetModel();
        rows = r;
        endResetModel();
    }
    // Signals a change of exactly one cell, so the subset model must forward it or drop it
    // depending on whether the column is shown.
    void set(int row, int col, const QString &text)
    {
        rows[row][col] = text;
        Q_EMIT dataChanged(index(row, col), index(row, col));
    }
    // Reorders the rows stably by one column and moves every persistent index to its row's new
    // place. Without changePersistentIndexList, indexes held through the subset would keep
    // pointing at the old row numbers.
    void sortBy(int col)
    {
        Q_EMIT layoutAboutToBeChanged();
        QVector<int> order(rows.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return rows[a][col] < rows[b][col]; });
        QVector<int> newRow(rows.size());
        QVector<QStringList> sorted;
        for (int i = 0; i < order.size(); ++i) {
            // newRow maps an old row to its new one. For keys 3, 1, 2 the order is [1, 2, 0] and
            // newRow is [2, 0, 1].
            newRow[order[i]] = i;
            sorted << rows[order[i]];
        }
        rows = sorted;
        // Read after the rows are reordered, but the indexes still carry the old row numbers,
        // which newRow translates.
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        for (const QModelIndex &i : before)
            after << index(newRow[i.row()], i.column());
        changePersistentIndexList(before, after);
        Q_EMIT layoutChanged();
    }
    void insert(int at, const QStringList &row)
    {
        // The begin/end pairs let the subset model and the model tester follow the insert and the
        // remove.
        beginInsertRows({}, at, at);
        rows.insert(at, row);
        endInsertRows();
    }
    void remove(int at)
    {
        beginRemoveRows({}, at, at);
        rows.remove(at);
        endRemoveRows();
    }
};

// Five cells p0, p1, key, p3, p4. The key sits in column 2, which the subset shows as its column
// 1.
QStringList row(const QString &p, const QString &key)
{
    return {p + "0", p + "1", key, p + "3", p + "4"};
}

} // namespace

class TestMessageGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The list's view sees the grid through its shown columns: headers, cells and every
    // change of the grid arrive at the right column, and columns not shown never appear.
    void columnSubset()
    {
        Cells cells;
        // The keys are 3, 1 and 2, so sorting by column 2 gives the order b, c, a.
        cells.rows = {row("a", "3"), row("b", "1"), row("c", "2")};
        // Shows source columns 0, 2 and 3 as columns 0, 1 and 2. Source columns 1 and 4 are
        // hidden.
        ColumnSubsetModel shown({0, 2, 3});
        shown.setSourceModel(&cells);
        // Checks the subset model's consistency on each change and reports failures through
        // QtTest.
        QAbstractItemModelTester tester(&shown,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(shown.columnCount(), 3);
        QCOMPARE(shown.rowCount(), 3);
        QStringList titles;
        for (int c = 0; c < shown.columnCount(); ++c)
            titles << shown.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QCOMPARE(titles, QStringList({"k0", "k2", "k3"}));
        // Subset cell (1, 2) is source cell (1, 3), "b3".
        QCOMPARE(shown.index(1, 2).data().toString(), QString("b3"));
        // proxyColumn maps source to shown column and gives -1 for a hidden one. sourceColumn maps
        // back and gives -1 past the last shown column.
        QCOMPARE(shown.proxyColumn(1), -1);
        QCOMPARE(shown.proxyColumn(3), 2);
        QCOMPARE(shown.sourceColumn(1), 2);
        QCOMPARE(shown.sourceColumn(3), -1);
        QVERIFY(!shown.mapFromSource(cells.index(0, 4)).isValid());
        QCOMPARE(shown.mapToSource(shown.index(2, 1)), cells.index(2, 2));

        QSignalSpy changed(&shown, &QAbstractItemModel::dataChanged);
        cells.set(1, 1, "x"); // not shown: nothing to tell the view
        QCOMPARE(changed.size(), 0);
        // Source column 3 is shown column 2, so one signal arrives, at (1, 2).
        cells.set(1, 3, "y");
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toModelIndex(), shown.index(1, 2));
        // A change over source columns 1–4 is narrowed to the shown ones, 2 and 3, which become
        // shown columns 1 and 2 in a single signal.
        Q_EMIT cells.dataChanged(cells.index(0, 1), cells.index(2, 4));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed[1][0].toModelIndex(), shown.index(0, 1));
        QCOMPARE(changed[1][1].toModelIndex(), shown.index(2, 2));
        QSignalSpy titlesChanged(&shown, &QAbstractItemModel::headerDataChanged);
        // A title change only in hidden column 4 is dropped. Source columns 1–3 become shown
        // columns 1–2.
        Q_EMIT cells.headerDataChanged(Qt::Horizontal, 4, 4);
        Q_EMIT cells.headerDataChanged(Qt::Horizontal, 1, 3);
        QCOMPARE(titlesChanged.size(), 1);
        QCOMPARE(titlesChanged[0][1].toInt(), 1);
        QCOMPARE(titlesChanged[0][2].toInt(), 2);

        // A new order: what the view holds on to follows its row.
        const QPersistentModelIndex held = shown.index(0, 1);
        // The held index was row "a", whose key is "3". After sorting it is the last of the three
        // rows, row 2.
        cells.sortBy(2);
        QCOMPARE(held.row(), 2);
        QCOMPARE(held.data().toString(), QString("3"));
        QCOMPARE(shown.index(0, 0).data().toString(), QString("b0"));

        // Inserting at row 1 gives b, d, c, a, so the held row moves from 2 to 3.
        cells.insert(1, row("d", "9"));
        QCOMPARE(shown.rowCount(), 4);
        QCOMPARE(shown.index(1, 2).data().toString(), QString("d3"));
        QCOMPARE(held.row(), 3);
        // Leaves d, c, a.
        cells.remove(0);
        QCOMPARE(shown.index(0, 0).data().toString(), QString("d0"));
        // After the reset, only row "e" is left, and its key, "0", is shown column 1.
        cells.reset({row("e", "0")});
        QCOMPARE(shown.rowCount(), 1);
        QCOMPARE(shown.index(0, 1).data().toString(), QString("0"));
    }

    void fillReadsEachCellOnItsOwn()
    {
        MessageGrid g;
        // Fills as mailbox 1 named "Urząd". The third entry is the number 7, not an object.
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
        // The receipt time is shown with seconds, shifted into local time just as the arrival date
        // is.
        QCOMPARE(g.cell(colReceipt, 1), QString("2024-05-07 10:00:00"));
        QCOMPARE(g.cell(colSender, 1), QString::fromUtf8("Sąd Rejonowy"));
        // A true "opened" shows as "1".
        QCOMPARE(g.cell(colOpened, 1), QString("1"));
        QCOMPARE(g.cell(colMessageId, 1), QString("M1"));
        QCOMPARE(g.cell(colFromAddress, 1), QString("AE:PL-1"));
        // The mailbox index and name come from fill's arguments, not from the answer.
        QCOMPARE(g.cell(colMboxIdx, 1), QString("1"));
        QCOMPARE(g.cell(colDaysLeft, 1), QString("14"));
        QCOMPARE(g.cell(colMailbox, 1), QString::fromUtf8("Urząd"));
        // Bad members leave their own cells empty; the rest of the row is there.
        QCOMPARE(g.cell(colArrival, 2), QString());
        QCOMPARE(g.cell(colReceipt, 2), QString());
        QCOMPARE(g.cell(colSender, 2), QString());
        QCOMPARE(g.cell(colOpened, 2), QString());
        QCOMPARE(g.cell(colMessageId, 2), QString("M2"));
        // The entry that is not an object still takes a row and counts as a message, but with an
        // empty identifier.
        QVERIFY(g.holdsMessage(3));
        QCOMPARE(g.cell(colMessageId, 3), QString());
    }

    void emptyAnswerKeepsOneEmptyRow()
    {
        MessageGrid g;
        // The first answer has an empty array and the second has "messages" as an object. After
        // both, there is still only the title row and one placeholder row.
        g.fill(parse(R"({"messages":[]})"), 0, "Biuro");
        g.fill(parse(R"({"messages":{}})"), 0, "Biuro");
        QCOMPARE(g.rowCount(), 2);
        QVERIFY(!g.holdsMessage(1));
        // Checking all sets the title's box but passes over a row that holds no message.
        g.checkAllClicked();
        QCOMPARE(g.cell(colChecked, 0), QString("1"));
        QCOMPARE(g.cell(colChecked, 1), QString("0")); // no message: nothing to check
        g.toggleChecked(1);
        QCOMPARE(g.cell(colChecked, 1), QString("0"));
    }

    void checkAllAndSingleRows()
    {
        MessageGrid g = gridWith({"a", "b", "c"});
        // Starts from all boxes clear, so the toggles below give a known pattern.
        g.uncheckAll();
        g.toggleChecked(1);
        g.toggleChecked(3);
        QCOMPARE(column(g, colChecked), QStringList({"1", "0", "1"}));
        g.checkAllClicked(); // the title's box was clear: everything is checked
        QCOMPARE(column(g, colChecked), QStringList({"1", "1", "1"}));
        QCOMPARE(g.cell(colChecked, 0), QString("1"));
        g.toggleChecked(2); // one row toggled clears the title's box
        QCOMPARE(g.cell(colChecked, 0), QString("0"));
        // The title is clear after the toggle above. The first click checks every row, and the
        // second clears every row.
        g.checkAllClicked();
        g.checkAllClicked();
        QCOMPARE(column(g, colChecked), QStringList({"0", "0", "0"}));
    }

    void compare_data()
    {
        // "sign" is the expected sign of compareCells(a, b). compare() also checks the reverse
        // order for the opposite sign.
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        // Numbers compare by value, so 9 comes before 10 even though "10" would come first as
        // text.
        QTest::newRow("numbers, not text") << "9"
                                           << "10" << -1;
        QTest::newRow("negative numbers") << "-3"
                                          << "2" << -1;
        QTest::newRow("number before text") << "10"
                                            << "abc" << -1;
        // "5 pism" is text, not a number, so 10 comes before it although 5 is smaller.
        QTest::newRow("number before a text that starts with a larger digit") << "10"
                                                                              << "5 pism" << -1;
        QTest::newRow("number before a text that starts with a smaller digit") << "9"
                                                                               << "10 pism" << -1;
        // The date is written in the locale's own short format, so the row holds in whatever
        // locale the test runs. Dates rank after numbers and before text.
        const QString date = QLocale().toString(QDate(2024, 5, 7), QLocale::ShortFormat);
        // "20240507" is read as a number, not a date.
        QTest::newRow("number before date") << "20240507" << date << -1;
        QTest::newRow("date before text") << date << "abc" << -1;
        QTest::newRow("date before a text of digits") << date << "1 x" << -1;
        QTest::newRow("case ignored") << "abc"
                                      << "ABD" << -1;
        // Texts that differ only in case compare equal.
        QTest::newRow("same but case") << "Temat"
                                       << "temat" << 0;
        QTest::newRow("Polish: Ł after L") << QString::fromUtf8("Łódź") << "Lublin" << 1;
        QTest::newRow("Polish: ą after a") << QString::fromUtf8("ąb") << "az" << 1;
        // By code point "ś" would come after "t". The expected -1 shows that letters follow the
        // language's order.
        QTest::newRow("Polish: ś before t") << QString::fromUtf8("śa") << "ta" << -1;
        // ISO dates are not in the short format, so they compare as text; text order matches date
        // order here.
        QTest::newRow("iso dates in text order") << "2024-05-07"
                                                 << "2024-12-01" << -1;
        // As text, "10:00:00" comes after "09:59:59".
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

    // Over a mixed set: antisymmetric and transitive, so sorting any order of the same cells
    // gives one result.
    void compareIsATotalOrder()
    {
        const QLocale l;
        // Mixes integers, a decimal, an exponent form, texts that start with digits, texts
        // differing in case or with an accented letter, short dates and a short date-time.
        const QStringList cells = {
            "9",
            "10",
            "5 pism",
            "-3",
            "2.5",
            "abc",
            "Abd",
            QString::fromUtf8("Ćma"),
            "x 1",
            "10 pism",
            "1e3",
            l.toString(QDate(2024, 5, 7), QLocale::ShortFormat),
            l.toString(QDate(2023, 12, 31), QLocale::ShortFormat),
            l.toString(QDateTime(QDate(2024, 5, 7), QTime(9, 30)), QLocale::ShortFormat)};
        const auto sign = [](const QString &a, const QString &b) {
            const int c = compareCells(a, b);
            return (c > 0) - (c < 0);
        };
        for (const QString &a : cells) {
            for (const QString &b : cells) {
                // Swapping the arguments must flip the sign.
                QCOMPARE(sign(a, b), -sign(b, a));
                for (const QString &c : cells) {
                    // Checks "at most" transitivity on every triple, 14 × 14 × 14 of them.
                    if (sign(a, b) <= 0 && sign(b, c) <= 0)
                        QVERIFY2(sign(a, c) <= 0, qPrintable(a + " | " + b + " | " + c));
                }
            }
        }

        QStringList order = cells;
        std::optional<QStringList> first;
        // A fixed seed makes the 50 shuffles the same on every run.
        QRandomGenerator gen(9);
        for (int round = 0; round < 50; ++round) {
            std::shuffle(order.begin(), order.end(), gen);
            MessageGrid g = gridWith(order);
            // Sorts ascending by subject. Each shuffled grid must give the same column as the
            // first one.
            g.sort(colSubject, true);
            if (!first)
                first = column(g, colSubject);
            QCOMPARE(column(g, colSubject), *first);
        }
        // Numbers lead in order of value: -3, 2.5, 9, 10.
        QCOMPARE(first->mid(0, 4), QStringList({"-3", "2.5", "9", "10"}));
    }

    void sortBlanksLastAscendingFirstDescending()
    {
        // Includes one empty subject and one of blanks only.
        MessageGrid g = gridWith({"b", "", "A", "  ", QString::fromUtf8("Ćma"), "c"});
        g.sort(colSubject, true);
        // Blank subjects go last in ascending order. "Ćma" comes after "c".
        QCOMPARE(column(g, colSubject).mid(0, 4),
                 QStringList({"A", "b", "c", QString::fromUtf8("Ćma")}));
        // Joined, the two blank subjects trim to "|" whichever of them comes first.
        QCOMPARE(column(g, colSubject).mid(4).join('|').trimmed(), QString("|"));
        // The sorted column's title gets the up arrow.
        QVERIFY(g.cell(colSubject, 0).endsWith(kArrowUp));

        g.sort(colSender, false);
        QVERIFY(!g.cell(colSubject, 0).endsWith(kArrowUp)); // the old arrow is gone
        QVERIFY(g.cell(colSender, 0).endsWith(kArrowDown));

        // In descending order the blank subjects come first.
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
        // "requests" counts only further pages, not the first one, which is passed in already
        // read.
        QTest::addColumn<int>("requests");
        // The first page already holds all 8 messages the total promises, so nothing more is
        // asked.
        QTest::newRow("one page is all") << 8 << 8 << 8 << 0;
        // After the first 10, the remaining 290 come in pages of 25: 11 full pages and one of 15,
        // 12 requests in all.
        QTest::newRow("300 in pages of 25") << 300 << 300 << 300 << 12;
        QTest::newRow("total says more than there is: stops at an empty page")
            << 30 << -2 << 30 << 2;
        // Without a total, the page of 20 at offset 10 does not end the reading; only the empty
        // page at offset 30 does.
        QTest::newRow("no total: read until a page brings nothing") << 30 << -1 << 30 << 2;
        QTest::newRow("no total, a full first page only") << 10 << -1 << 10 << 1;
        // Even a short first page leads to one more request when no total is given.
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
            // Takes the limit from parameter 2 and the offset from parameter 3, the places checked
            // below.
            return page(p.value(3).second.toInt(), p.value(2).second.toInt());
        };
        // The first answer is handed in already fetched. readwholefolder asks for later pages only
        // through pages.fetch.
        const QVector<MessageSummary> all = readwholefolder(page(0, 10), q, pages);
        QCOMPARE(all.size(), expected);
        QCOMPARE(asked.size(), requests);
        QSet<QString> ids;
        for (const MessageSummary &m : all)
            ids.insert(m.messageId);
        // The same number of distinct identifiers as messages means no message is listed twice.
        QCOMPARE(ids.size(), all.size()); // each message once
        if (!asked.isEmpty()) {
            const TQueryParams first = asked.first();
            // The query's own parameters come first and keep their order; limit and offset follow
            // them.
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
        // The first answer holds 10 messages and says the total is 12.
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
        // Had the first total of 12 held, reading would have stopped after offset 10. Using 14, it
        // goes on to offset 12 and reaches M13 without a third request.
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
            // Every later page answers B and C, whatever is asked.
            return QJsonValue(QJsonObject{{"messages", QJsonArray{msg("B"), msg("C")}}});
        };
        const QVector<MessageSummary> all = readwholefolder(first, q, pages);
        QStringList ids;
        for (const MessageSummary &m : all)
            ids << m.messageId;
        QCOMPARE(ids, QStringList({"A", "B", "C"}));
        // The total of 4 is never reached; reading stops when the second fetch repeats only B and
        // C.
        QCOMPARE(calls, 2); // the second page brought nothing new
    }

    // Mailbox 0 removed: its rows leave, mailbox 1's rows become mailbox 0's with its name.
    void rowsFollowTheirMailbox()
    {
        MessageGrid g;
        g.define();
        auto one = [](const char *id) {
            MessageSummary m;
            m.messageId = id;
            return QVector<MessageSummary>{m};
        };
        g.fill(one("A1"), 0, "Pierwsza");
        g.fill(one("B1"), 1, "Druga");
        g.fill(one("C1"), 7, "?"); // an index the map does not know
        // The first list maps each old mailbox index to its new one. The names are indexed by the
        // new index.
        g.remapMailboxes({-1, 0}, {"Druga (nowa nazwa)"});
        // A1 goes because its mailbox is removed, and C1 goes because index 7 is beyond the map.
        // Only B1 is left after the titles.
        QCOMPARE(g.rowCount(), 2);
        QCOMPARE(g.cell(colMessageId, 1), QString("B1"));
        QCOMPARE(g.cell(colMboxIdx, 1), QString("0"));
        QCOMPARE(g.cell(colMailbox, 1), QString("Druga (nowa nazwa)"));
        // With the last mailbox removed, a placeholder row without a message is left.
        g.remapMailboxes({-1}, {});
        QCOMPARE(g.rowCount(), 2);
        QVERIFY(!g.holdsMessage(1));
    }

    void cleanRemovesArrowsAndRows()
    {
        MessageGrid g = gridWith({"x", "y"});
        g.sort(colSubject, true);
        // Cleaning leaves the titles and one empty row, and drops the sort arrow from the subject
        // title.
        g.clean();
        QCOMPARE(g.rowCount(), 2);
        QVERIFY(!g.holdsMessage(1));
        QCOMPARE(g.cell(colSubject, 0), QString("Temat"));
        // An identifier that is no longer in the grid gives -1.
        QCOMPARE(g.findMessage("M0"), -1);
    }
};

// Unlike the other two files, this test uses QTEST_MAIN rather than the GUI-less main.
QTEST_MAIN(TestMessageGrid)
#include "test_messagegrid.moc"
