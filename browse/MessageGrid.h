#pragma once
// The message list as the rest of the program sees it: a grid of texts, row 0 the titles,
// rows 1 and down the messages, 16 columns of which several are hidden and carry what the
// other operations need (message id, mailbox index, opened flag, check state...). The grid
// is the list's only store; the window's table view shows it through MessageListModel.
// No widgets: the rules here are tested on their own.

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>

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

class MessageGrid
{
public:
    MessageGrid(); // titles and one empty row, as after definemaingrid

    int rowCount() const { return int(m_rows.size()); } // the title row included, at least 2
    const QString &cell(int col, int row) const;
    void setCell(int col, int row, const QString &text);
    bool holdsMessage(int row) const;

    // Row count 2, row 1 emptied, every arrow removed from the titles.
    void clean();
    // clean(), the titles, and column 14 "0" in every row.
    void define();
    // Adds one row per message (into row 1 while it is still empty). The dates are written in
    // Warsaw time; a date that does not parse leaves only its own cell empty.
    void fill(const QVector<MessageSummary> &messages, int mboxIdx, const QString &mailboxName);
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
    using Row = std::array<QString, kMsgColumns>;
    QVector<Row> m_rows;
};

// How two cells compare when sorting: numbers first, then date-times in the user's locale,
// then texts; numbers as numbers, date-times in time order, texts without regard to case in
// Polish collation. A total order, so a sort does not depend on the rows' first order.
// Negative, zero or positive.
int compareCells(const QString &a, const QString &b);
