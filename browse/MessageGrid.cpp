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

namespace {

QString stateText(const std::optional<bool> &state)
{
    if (!state)
        return QString();
    return *state ? QStringLiteral("1") : QStringLiteral("0");
}

// "1" and "0" as the program writes them; an empty cell is an unknown state, and any other
// text is not "1".
std::optional<bool> stateOf(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text == QLatin1String("1");
}

const MessageRow &emptyRow()
{
    static const MessageRow empty;
    return empty;
}

} // namespace

QString MessageRow::cell(int col) const
{
    switch (col) {
    case colForwarded:
        return stateText(forwarded);
    case colId:
        return idText;
    case colCheck:
        return checkText;
    case colMailbox:
        return mailboxName;
    case colBlank:
        return blankText;
    case colSender:
        return sender;
    case colSubject:
        return subject;
    case colArrival:
        return arrival;
    case colReceipt:
        return receipt;
    case colOpened:
        return stateText(opened);
    case colMessageId:
        return messageId;
    case colFromAddress:
        return fromAddress;
    case colToAddress:
        return toAddress;
    case colMboxIdx:
        return mboxIdx ? QString::number(*mboxIdx) : QString();
    case colChecked:
        return stateText(checked);
    case colDaysLeft:
        return daysLeft;
    default:
        return QString();
    }
}

void MessageRow::setCell(int col, const QString &text)
{
    switch (col) {
    case colForwarded:
        forwarded = stateOf(text);
        break;
    case colId:
        idText = text;
        break;
    case colCheck:
        checkText = text;
        break;
    case colMailbox:
        mailboxName = text;
        break;
    case colBlank:
        blankText = text;
        break;
    case colSender:
        sender = text;
        break;
    case colSubject:
        subject = text;
        break;
    case colArrival:
        arrival = text;
        break;
    case colReceipt:
        receipt = text;
        break;
    case colOpened:
        opened = stateOf(text);
        break;
    case colMessageId:
        messageId = text;
        break;
    case colFromAddress:
        fromAddress = text;
        break;
    case colToAddress:
        toAddress = text;
        break;
    case colMboxIdx: {
        bool ok = false;
        const int idx = text.toInt(&ok);
        mboxIdx = ok ? std::optional<int>(idx) : std::nullopt;
        break;
    }
    case colChecked:
        checked = stateOf(text);
        break;
    case colDaysLeft:
        daysLeft = text;
        break;
    default:
        break;
    }
}

MessageGrid::MessageGrid()
{
    define();
}

QString MessageGrid::cell(int col, int row) const
{
    if (row < 0 || row >= rowCount() || col < 0 || col >= kMsgColumns)
        return QString();
    return row == 0 ? m_titles[col] : m_rows[row - 1].cell(col);
}

void MessageGrid::setCell(int col, int row, const QString &text)
{
    if (row < 0 || row >= rowCount() || col < 0 || col >= kMsgColumns)
        return;
    if (row == 0)
        m_titles[col] = text;
    else
        m_rows[row - 1].setCell(col, text);
}

const MessageRow &MessageGrid::row(int row) const
{
    if (row < 1 || row >= rowCount())
        return emptyRow();
    return m_rows[row - 1];
}

void MessageGrid::setOpened(int row, bool opened)
{
    if (row >= 1 && row < rowCount())
        m_rows[row - 1].opened = opened;
}

void MessageGrid::setForwarded(int row, bool forwarded)
{
    if (row >= 1 && row < rowCount())
        m_rows[row - 1].forwarded = forwarded;
}

bool MessageGrid::holdsMessage(int row) const
{
    return row >= 1 && this->row(row).holdsMessage();
}

void MessageGrid::clean()
{
    for (QString &t : m_titles)
        t = withoutArrow(t);
    m_rows = {MessageRow()};
}

void MessageGrid::remapMailboxes(const QVector<int> &map, const QStringList &names)
{
    QVector<MessageRow> kept;
    for (const MessageRow &r : std::as_const(m_rows)) {
        if (!r.holdsMessage())
            continue;
        const int old = r.mailboxIndex();
        const int now = old >= 0 && old < map.size() ? map[old] : -1;
        if (now < 0)
            continue;
        MessageRow moved = r;
        moved.mboxIdx = now;
        moved.mailboxName = names.value(now);
        kept.append(moved);
    }
    if (kept.isEmpty())
        kept.append(MessageRow());
    m_rows = kept;
}

void MessageGrid::define()
{
    for (int c = 0; c < kMsgColumns; ++c)
        m_titles[c] = QString::fromUtf8(kColumns[c].title);
    clean();
    uncheckAll();
}

void MessageGrid::fill(const QVector<MessageSummary> &messages, int mboxIdx,
                       const QString &mailboxName, const QString &mailboxAddress)
{
    m_rows.reserve(m_rows.size() + messages.size());
    for (const MessageSummary &m : messages) {
        if (m_rows.size() != 1 || m_rows.first().holdsMessage())
            m_rows.append(MessageRow());
        // Row 1 while it is still the empty one keeps its check state, as a new row starts
        // with none.
        MessageRow &row = m_rows.last();
        row.mailboxName = mailboxName;
        row.mailboxAddress = mailboxAddress;
        row.sender = m.fromName;
        row.subject = m.subject;
        row.arrival = warsaw(m.timestamp, 10);
        row.receipt = warsaw(m.receiptDate, 19).replace(QLatin1Char('T'), QLatin1Char(' '));
        if (m.opened)
            row.opened = *m.opened;
        row.messageId = m.messageId;
        row.fromAddress = m.fromAddress;
        row.daysLeft = m.daysToReceive;
        row.mboxIdx = mboxIdx;
    }
}

void MessageGrid::uncheckAll()
{
    m_titles[colChecked] = QStringLiteral("0");
    for (MessageRow &row : m_rows)
        row.checked = false;
}

void MessageGrid::checkAllClicked()
{
    if (m_titles[colChecked] == QLatin1String("1")) {
        uncheckAll();
        return;
    }
    m_titles[colChecked] = QStringLiteral("1");
    for (MessageRow &row : m_rows)
        if (row.mboxIdx)
            row.checked = true;
}

void MessageGrid::toggleChecked(int row)
{
    if (row < 1 || row >= rowCount() || !m_rows[row - 1].mboxIdx)
        return;
    MessageRow &r = m_rows[row - 1];
    r.checked = !r.isChecked();
    m_titles[colChecked] = QStringLiteral("0");
}

void MessageGrid::sort(int col, bool ascend)
{
    if (col < 0 || col >= kMsgColumns)
        return;
    for (QString &t : m_titles)
        t = withoutArrow(t);
    m_titles[col] += ascend ? kArrowUp : kArrowDown;

    // Rows are sorted as indexes and moved once at the end; each distinct text is classified
    // once, since lists repeat their texts (dates, senders).
    const int n = int(m_rows.size());
    QVector<SortKey> keys;
    QVector<int> keyOf(n);
    QHash<QString, int> known;
    known.reserve(n);
    for (int r = 0; r < n; ++r) {
        const QString text = m_rows[r].cell(col);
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
    QVector<MessageRow> sorted;
    sorted.reserve(n);
    for (const int r : std::as_const(order))
        sorted.append(std::move(m_rows[r]));
    m_rows = std::move(sorted);
}

int MessageGrid::findMessage(const QString &messageId) const
{
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows[r].messageId == messageId)
            return r + 1;
    return -1;
}

QStringList currentaftereload(const MessageGrid &g, int current, const QSet<QString> &moved)
{
    QStringList out;
    const QString id = g.cell(colMessageId, current);
    if (!id.isEmpty())
        out << id;
    int anchor = current;
    if (!moved.isEmpty()) {
        for (int r = 1; r < g.rowCount(); ++r)
            if (moved.contains(g.cell(colMessageId, r)))
                anchor = r;
    }
    for (int r = anchor + 1; r < g.rowCount(); ++r)
        if (g.holdsMessage(r) && !moved.contains(g.cell(colMessageId, r)))
            out << g.cell(colMessageId, r);
    for (int r = anchor - 1; r >= 1; --r)
        if (g.holdsMessage(r) && !moved.contains(g.cell(colMessageId, r)))
            out << g.cell(colMessageId, r);
    return out;
}
