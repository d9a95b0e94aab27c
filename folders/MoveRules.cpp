/*
 * Builds the texts, selections and sizes a bulk move needs. markedMessages walks the grid upward
 * and copies each checked message through rowMessage. moveTargets and targetNames feed the
 * chooser, and findMoveTarget turns the chosen name back into a folder. menuCaption and
 * stripHotkeys carry a name through a menu caption and back.
 */
#include "folders/MoveRules.h"

const char *const ConfirmCaption = "Potwierdzenie";

namespace {
const char *const OneMessageText = "1 wiadomość";
const char *const MessagesSuffix = " wiadomości";
const char *const TrashOneText = "Czy na pewno chcesz przenieść wiadomość do kosza?";
const char *const AskPrefix = "Czy na pewno chcesz przenieść ";
const char *const TrashSuffix = " do kosza?";
const char *const ToFolderText = " do folderu ";

constexpr int kMinNameWidth = 226;
constexpr int kNameMargin = 24;
constexpr int kNarrowWidth = 250;
constexpr int kMinRowsHeight = 10;
constexpr int kRowsMargin = 10;
constexpr int kEmptyHeight = 20;
} // namespace

QString messageCountText(int count)
{
    // Only exactly one takes the singular text; 0 and 2 both get the number and the plural suffix.
    if (count == 1)
        return QString::fromUtf8(OneMessageText);
    return QString::number(count) + QString::fromUtf8(MessagesSuffix);
}

QString trashOneQuestion()
{
    return QString::fromUtf8(TrashOneText);
}

QString trashMarkedQuestion(int count)
{
    return QString::fromUtf8(AskPrefix) + messageCountText(count) + QString::fromUtf8(TrashSuffix);
}

QString moveMarkedQuestion(int count, const QString &folderName)
{
    return QString::fromUtf8(AskPrefix) + messageCountText(count) +
           QString::fromUtf8(ToFolderText) + folderName + QLatin1Char('?');
}

std::optional<MoveItem> rowMessage(const MessageGrid &grid, int row)
{
    // A row past the grid's end, or one without a message, gives nothing.
    if (row >= grid.rowCount() || !grid.holdsMessage(row))
        return std::nullopt;
    const MessageRow &r = grid.row(row);
    return MoveItem{r.messageId, r.mailboxIndex()};
}

QVector<MoveItem> markedMessages(const MessageGrid &grid)
{
    QVector<MoveItem> out;
    // Stops before row 0, which is never taken.
    for (int r = grid.rowCount() - 1; r >= 1; --r)
        if (grid.row(r).isChecked())
            if (const std::optional<MoveItem> item = rowMessage(grid, r))
                out.append(*item);
    return out;
}

QVector<TFolder> moveTargets(const QVector<TFolder> &all, int mboxIdx)
{
    QVector<TFolder> out;
    // Keeps the list's order, so names from targetNames line up index by index with these folders.
    for (const TFolder &f : all)
        if (f.mbox_idx == mboxIdx)
            out.append(f);
    return out;
}

QStringList targetNames(const QVector<TFolder> &targets)
{
    QStringList out;
    for (const TFolder &f : targets)
        out << f.plname;
    return out;
}

std::optional<TFolder> findMoveTarget(const QVector<TFolder> &all, int mboxIdx,
                                      const QString &plname)
{
    for (const TFolder &f : all)
        if (f.mbox_idx == mboxIdx && f.plname == plname)
            return f;
    return std::nullopt;
}

QString menuCaption(const QString &plname)
{
    // Doubles every &: "R&D" becomes "R&&D", which a menu shows as "R&D".
    return QString(plname).replace(QLatin1Char('&'), QLatin1String("&&"));
}

QString stripHotkeys(const QString &caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // "R&&D" gives "R&D" and "&Inbox" gives "Inbox"; a lone & at the end is dropped.
        if (caption.at(i) == QLatin1Char('&')) {
            ++i; // the marker goes; what it marks (a second & included) stays
            if (i == caption.size())
                break;
        }
        out.append(caption.at(i));
    }
    return out;
}

QSize chooserClientSize(int widestTextWidth, int rowHeightsSum)
{
    // A widest name of 300 gives 324; anything under 226, say 100, gives the fixed 250.
    const int width =
        widestTextWidth >= kMinNameWidth ? widestTextWidth + kNameMargin : kNarrowWidth;
    // Rows summing to 60 give 70; a sum under 10, as for an empty list, gives 20.
    const int height = rowHeightsSum >= kMinRowsHeight ? rowHeightsSum + kRowsMargin : kEmptyHeight;
    return QSize(width, height);
}
