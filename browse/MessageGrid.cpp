#include "browse/MessageGrid.h"

#include "service/Resources.h"
#include "service/WarsawTime.h"

#include <QCollator>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <numeric>
#include <optional>

const QString kArrowUp = QStringLiteral(" ▲");
const QString kArrowDown = QStringLiteral(" ▼");

namespace {

const MsgColumnDef kColumns[kMsgColumns] = {
    {"", 30},
    {"id", -1},
    {"", 50},
    {"Skrzynka", 120},
    {" ", -1},
    {"Nadawca", 300},
    {"Temat", 300},
    {"Data wpływu", 160},
    {"Data doręczenia", 160},
    {"opened", -1},
    {"messageid", -1},
    {"fromedaddress", -1},
    {"toedaddress", -1},
    {"mboxidx", -1},
    {"", -1},
    {"daysleft", -1},
};

const QString &emptyText()
{
    static const QString empty;
    return empty;
}

QString withoutArrow(const QString &title)
{
    if (title.endsWith(kArrowUp) || title.endsWith(kArrowDown))
        return title.left(title.size() - kArrowUp.size());
    return title;
}

// A service date in Warsaw time, cut to the given length; empty when it does not parse, so
// one bad date costs only its own cell.
QString warsaw(const QString &utc, int length)
{
    try {
        return utctowawa(utc).left(length);
    } catch (const std::exception &) {
        return QString();
    }
}

// Each cell is classified once, so a sort of many rows does not parse texts in every
// comparison.
struct SortKey
{
    bool blank = false;
    std::optional<double> number;
    std::optional<QDateTime> dateTime;
    QString text;
    std::optional<QCollatorSortKey> collation; // made only when many comparisons follow
};

// Whether the text is made only of digits, blanks and the given characters: a cheap test
// before a parse that is slow to fail.
bool onlyDigitsAnd(const QString &t, const QString &others)
{
    return std::all_of(t.begin(), t.end(),
                       [&](QChar c) { return c.isDigit() || c.isSpace() || others.contains(c); });
}

// The characters of a date format besides its pattern letters; null when the format writes
// names (of months, days, AM/PM), which could be any letters.
QString formatSeparators(const QString &format)
{
    QString out;
    for (const QChar c : format) {
        if (!c.isLetter())
            out += c;
        else if (c == QLatin1Char('A') || c == QLatin1Char('a') || c == QLatin1Char('t'))
            return QString();
    }
    if (format.contains(QLatin1String("MMM")) || format.contains(QLatin1String("ddd")))
        return QString();
    return out.isEmpty() ? QStringLiteral(" ") : out;
}

std::optional<double> asNumber(const QString &t)
{
    static const QString numberChars = QStringLiteral("+-eE.,") + QLocale().decimalPoint() +
                                       QLocale().groupSeparator() + QLocale().negativeSign();
    if (!onlyDigitsAnd(t, numberChars))
        return std::nullopt;
    bool ok = false;
    const double d = QLocale().toDouble(t, &ok);
    if (ok)
        return d;
    const double c = QLocale::c().toDouble(t, &ok);
    return ok ? std::optional<double>(c) : std::nullopt;
}

std::optional<QDateTime> asDateTime(const QString &t)
{
    // The user's short formats, as the dates someone would type or read.
    static const QLocale locale;
    static const QString dateTimeFormat = locale.dateTimeFormat(QLocale::ShortFormat);
    static const QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
    static const QString dateTimeSeparators = formatSeparators(dateTimeFormat);
    if (!dateTimeSeparators.isNull() && !onlyDigitsAnd(t, dateTimeSeparators))
        return std::nullopt;
    // Names of months and days make a date longer than its format, but not by much.
    if (t.size() > dateTimeFormat.size() + 32)
        return std::nullopt;
    // Both formats open with a number (a day, a month, a year) in every common locale: then a
    // text that opens with anything else is no date.
    static const bool opensWithNumber = [] {
        for (const QString &f : {dateTimeFormat, dateFormat}) {
            int run = 0;
            while (run < f.size() && f.at(run) == f.at(0))
                ++run;
            if (f.isEmpty() || !QStringLiteral("dMyHh").contains(f.at(0)) || run > 2)
                return false;
        }
        return true;
    }();
    if (opensWithNumber && !t.at(0).isDigit())
        return std::nullopt;
    const QDateTime dt = locale.toDateTime(t, dateTimeFormat);
    if (dt.isValid())
        return dt;
    const QDate d = locale.toDate(t, dateFormat);
    if (d.isValid())
        return QDateTime(d, QTime(0, 0));
    return std::nullopt;
}

QCollator &polishCollator();

SortKey sortKey(const QString &text, bool forSorting = false)
{
    SortKey k;
    const QString t = text.trimmed();
    k.blank = t.isEmpty();
    if (k.blank)
        return k;
    // Numbers and dates in every locale have digits: most texts are spared the parsing.
    if (std::any_of(t.begin(), t.end(), [](QChar c) { return c.isDigit(); })) {
        k.number = asNumber(t);
        if (!k.number)
            k.dateTime = asDateTime(t);
    }
    k.text = text;
    if (forSorting && !k.number && !k.dateTime)
        k.collation = polishCollator().sortKey(text);
    return k;
}

QCollator &polishCollator()
{
    static QCollator collator = [] {
        QCollator c(QLocale(QLocale::Polish, QLocale::Poland));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(false);
        return c;
    }();
    return collator;
}

// Numbers before date-times before texts. Without the ranks, "9" < "10" as numbers, "10" <
// "5 pism" and "5 pism" < "9" as texts: a cycle, and the order of a sort would depend on the
// order the rows came in.
int kindRank(const SortKey &k)
{
    return k.number ? 0 : (k.dateTime ? 1 : 2);
}

int compareKeys(const SortKey &a, const SortKey &b)
{
    const int ra = kindRank(a);
    const int rb = kindRank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (a.number)
        return *a.number < *b.number ? -1 : (*b.number < *a.number ? 1 : 0);
    if (a.dateTime)
        return *a.dateTime < *b.dateTime ? -1 : (*b.dateTime < *a.dateTime ? 1 : 0);
    if (a.collation && b.collation)
        return a.collation->compare(*b.collation);
    return polishCollator().compare(a.text, b.text);
}

} // namespace

const MsgColumnDef &msgcolumn(int col)
{
    return kColumns[std::clamp(col, 0, kMsgColumns - 1)];
}

int compareCells(const QString &a, const QString &b)
{
    return compareKeys(sortKey(a), sortKey(b));
}

MessageGrid::MessageGrid()
{
    define();
}

const QString &MessageGrid::cell(int col, int row) const
{
    if (row < 0 || row >= m_rows.size() || col < 0 || col >= kMsgColumns)
        return emptyText();
    return m_rows[row][col];
}

void MessageGrid::setCell(int col, int row, const QString &text)
{
    if (row < 0 || row >= m_rows.size() || col < 0 || col >= kMsgColumns)
        return;
    m_rows[row][col] = text;
}

bool MessageGrid::holdsMessage(int row) const
{
    return row >= 1 && !cell(colMailbox, row).isEmpty();
}

void MessageGrid::clean()
{
    Row titles = m_rows.isEmpty() ? Row() : m_rows.first();
    for (QString &t : titles)
        t = withoutArrow(t);
    m_rows = {titles, Row()};
}

void MessageGrid::remapMailboxes(const QVector<int> &map, const QStringList &names)
{
    QVector<Row> kept{m_rows.first()};
    for (int r = 1; r < m_rows.size(); ++r) {
        Row row = m_rows[r];
        if (!holdsMessage(r))
            continue;
        bool ok = false;
        const int old = row[colMboxIdx].toInt(&ok);
        const int now = ok && old >= 0 && old < map.size() ? map[old] : -1;
        if (now < 0)
            continue;
        row[colMboxIdx] = QString::number(now);
        row[colMailbox] = names.value(now);
        kept.append(row);
    }
    if (kept.size() < 2)
        kept.append(Row());
    m_rows = kept;
}

void MessageGrid::define()
{
    m_rows = {Row(), Row()};
    for (int c = 0; c < kMsgColumns; ++c)
        m_rows[0][c] = QString::fromUtf8(kColumns[c].title);
    clean();
    uncheckAll();
}

void MessageGrid::fill(const QVector<MessageSummary> &messages, int mboxIdx,
                       const QString &mailboxName)
{
    m_rows.reserve(m_rows.size() + messages.size());
    const QString idx = QString::number(mboxIdx);
    for (const MessageSummary &m : messages) {
        int r;
        if (m_rows.size() == 2 && !holdsMessage(1)) {
            r = 1;
        } else {
            m_rows.append(Row());
            r = int(m_rows.size()) - 1;
        }
        Row &row = m_rows[r];
        row[colMailbox] = mailboxName;
        row[colSender] = m.fromName;
        row[colSubject] = m.subject;
        row[colArrival] = warsaw(m.timestamp, 10);
        row[colReceipt] = warsaw(m.receiptDate, 19).replace(QLatin1Char('T'), QLatin1Char(' '));
        if (m.opened)
            row[colOpened] = *m.opened ? QStringLiteral("1") : QStringLiteral("0");
        row[colMessageId] = m.messageId;
        row[colFromAddress] = m.fromAddress;
        row[colDaysLeft] = m.daysToReceive;
        row[colMboxIdx] = idx;
    }
}

void MessageGrid::uncheckAll()
{
    for (Row &row : m_rows)
        row[colChecked] = QStringLiteral("0");
}

void MessageGrid::checkAllClicked()
{
    if (cell(colChecked, 0) == QLatin1String("1")) {
        uncheckAll();
        return;
    }
    m_rows[0][colChecked] = QStringLiteral("1");
    for (int r = 1; r < m_rows.size(); ++r)
        if (!m_rows[r][colMboxIdx].isEmpty())
            m_rows[r][colChecked] = QStringLiteral("1");
}

void MessageGrid::toggleChecked(int row)
{
    if (row < 1 || row >= m_rows.size() || m_rows[row][colMboxIdx].isEmpty())
        return;
    QString &c = m_rows[row][colChecked];
    c = c == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1");
    m_rows[0][colChecked] = QStringLiteral("0");
}

void MessageGrid::sort(int col, bool ascend)
{
    if (col < 0 || col >= kMsgColumns)
        return;
    for (QString &t : m_rows[0])
        t = withoutArrow(t);
    m_rows[0][col] += ascend ? kArrowUp : kArrowDown;

    // Rows are sorted as indexes and moved once at the end; each distinct text is classified
    // once, since lists repeat their texts (dates, senders).
    const int n = int(m_rows.size()) - 1;
    QVector<SortKey> keys;
    QVector<int> keyOf(n);
    QHash<QString, int> known;
    known.reserve(n);
    for (int r = 0; r < n; ++r) {
        const QString &text = m_rows[r + 1][col];
        auto it = known.constFind(text);
        if (it == known.constEnd()) {
            it = known.insert(text, int(keys.size()));
            keys.append(sortKey(text, true));
        }
        keyOf[r] = *it;
    }
    QVector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Blank cells last; among the others the comparison of compareCells.
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        if (keyOf[x] == keyOf[y])
            return false;
        const SortKey &a = keys[keyOf[x]];
        const SortKey &b = keys[keyOf[y]];
        if (a.blank != b.blank)
            return b.blank;
        return !a.blank && compareKeys(a, b) < 0;
    });
    // Descending is the ascending order reversed as a whole: blanks first.
    if (!ascend)
        std::reverse(order.begin(), order.end());
    QVector<Row> sorted;
    sorted.reserve(m_rows.size());
    sorted.append(std::move(m_rows[0]));
    for (const int r : std::as_const(order))
        sorted.append(std::move(m_rows[r + 1]));
    m_rows = std::move(sorted);
}

int MessageGrid::findMessage(const QString &messageId) const
{
    for (int r = 1; r < m_rows.size(); ++r)
        if (m_rows[r][colMessageId] == messageId)
            return r;
    return -1;
}
