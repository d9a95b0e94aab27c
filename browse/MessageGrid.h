#pragma once
// The message list: typed rows (MessageRow) seen, where the old rules want it, as a grid of
// texts, row 0 the titles, rows 1 and down the messages, 16 columns of which several are
// hidden and carry what the other operations need (message id, mailbox index, opened flag,
// check state...). The grid is the list's only store; the window's table view shows it
// through MessageListModel.
// No widgets: the rules here are tested on their own.

#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <optional>

// Column numbers, as every operation on the list reads them.
enum MsgCol : int {
    colForwarded = 0, // "1" when forwarded successfully; drawn as the status icon
    colId = 1,
    colCheck = 2,   // the check box, drawn from colChecked
    colMailbox = 3, // the mailbox's name; empty: the row holds no message
    colBlank = 4,
    colSender = 5,
    colSubject = 6,
    colArrival = 7,
    colReceipt = 8,
    colOpened = 9, // "1" received, "0" not
    colMessageId = 10,
    colFromAddress = 11,
    colToAddress = 12,
    colMboxIdx = 13,
    colChecked = 14, // "1" / "0"; in row 0 the state of the check-all box
    colDaysLeft = 15,
    kMsgColumns = 16
};

// Title and width of each column; width -1 means hidden.
struct MsgColumnDef
{
    const char *title;
    int width;
};
const MsgColumnDef &msgcolumn(int col);

// The arrow a sorted column's title carries.
extern const QString kArrowUp;   // " ▲"
extern const QString kArrowDown; // " ▼"

struct MessageSummary;

// One message of the list, as the list keeps it. The columns of the grid are accessors over
// these fields (MessageGrid::cell). The states are unknown (empty cells) until someone says:
// the service may not tell whether a message was opened, and the forward log is read after the
// list is filled.
struct MessageRow
{
    QString messageId;
    QString subject;
    QString sender; // the sender's name
    QString fromAddress;
    QString toAddress;
    QString arrival;            // Warsaw date, yyyy-MM-dd; empty when the service's did not parse
    QString receipt;            // Warsaw "yyyy-MM-dd hh:mm:ss"; empty while not received
    QString daysLeft;           // as the service gave it
    QString mailboxName;        // empty: the row holds no message
    QString mailboxAddress;     // the mailbox's identity
    std::optional<int> mboxIdx; // the mailbox's place in the list of mailboxes
    std::optional<bool> opened;
    std::optional<bool> forwarded; // successfully, by the forward log
    std::optional<bool> checked;
    // Columns that mean nothing to the program, kept as written.
    QString idText, blankText, checkText;

    bool holdsMessage() const { return !mailboxName.isEmpty(); }
    bool isOpened() const { return opened == true; }
    bool isUnopened() const { return opened == false; }
    bool isForwarded() const { return forwarded == true; }
    bool isChecked() const { return checked == true; }
    // The mailbox's place, -1 when the row has none.
    int mailboxIndex() const { return mboxIdx.value_or(-1); }

    QString cell(int col) const;
    void setCell(int col, const QString &text);
};

class MessageGrid
{
public:
    MessageGrid(); // titles and one empty row, as after definemaingrid

    int rowCount() const { return int(m_rows.size()) + 1; } // the title row included, at least 2
    // Row 0 is the titles: its cells are the columns' titles, and column 14 the state of the
    // check-all box.
    QString cell(int col, int row) const;
    void setCell(int col, int row, const QString &text);
    bool holdsMessage(int row) const;
    // The states of message row 1 and down; other numbers are ignored.
    void setOpened(int row, bool opened);
    void setForwarded(int row, bool forwarded);
    // Message row 1 and down; an empty row for any other number.
    const MessageRow &row(int row) const;

    // Row count 2, row 1 emptied, every arrow removed from the titles.
    void clean();
    // clean(), the titles, and column 14 "0" in every row.
    void define();
    // Adds one row per message (into row 1 while it is still empty). The dates are written in
    // Warsaw time; a date that does not parse leaves only its own cell empty.
    void fill(const QVector<MessageSummary> &messages, int mboxIdx, const QString &mailboxName,
              const QString &mailboxAddress = QString());
    // Column 14 := "0" in every row, the title row too.
    void uncheckAll();
    // The title's check box: unchecks everything when it was checked, else checks the title
    // and every message row.
    void checkAllClicked();
    // A row's check box; clears the title's box. Rows without a message do not change.
    void toggleChecked(int row);
    // Sorts rows 1.. by the column and puts the arrow on its title (see compareCells).
    void sort(int col, bool ascend);
    // The mailboxes' places changed: map[i] is the new index of the mailbox that was at i, -1
    // when it is gone, and names[j] the name of mailbox j now. Rows of a gone mailbox (or of an
    // index the map does not know) leave the list; the others follow their mailbox.
    void remapMailboxes(const QVector<int> &map, const QStringList &names);
    // The first row from 1 down whose message id is the given one, or -1.
    int findMessage(const QString &messageId) const;

private:
    std::array<QString, kMsgColumns> m_titles;
    QVector<MessageRow> m_rows; // grid row r is m_rows[r - 1]
};

// How two cells compare when sorting: numbers first, then date-times in the user's locale,
// then texts; numbers as numbers, date-times in time order, texts without regard to case in
// Polish collation. A total order, so a sort does not depend on the rows' first order.
// Negative, zero or positive.
int compareCells(const QString &a, const QString &b);

// The messages a reload should make current, best first: the current one while it is still
// listed (a move the service refused leaves it there), then those after the moved ones (or after
// the current one), then those before them, nearest first.
QStringList currentaftereload(const MessageGrid &g, int current, const QSet<QString> &moved);
