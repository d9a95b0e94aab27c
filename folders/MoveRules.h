#pragma once
// Moving messages between folders, without widgets: which rows a bulk move takes and in which
// order, where a chosen name leads, the questions asked before, how a folder's name survives
// being a menu caption, and the size of the folder chooser.

#include "browse/FolderTree.h"
#include "browse/MessageGrid.h"

#include <QSize>
#include <QStringList>
#include <QVector>
#include <optional>

extern const char *const ConfirmCaption; // "Potwierdzenie"

// "1 wiadomość" for one, otherwise the number followed by " wiadomości".
QString messageCountText(int count);
QString trashOneQuestion();
QString trashMarkedQuestion(int count);
QString moveMarkedQuestion(int count, const QString &folderName);

// One message a move takes, copied out of the list: the list is reloaded while the moves wait
// for their answers, so no row number is trusted across a wait.
struct MoveItem
{
    QString messageId;
    int mboxIdx = -1;
};

// The marked rows that hold a message, from the last row up: the order the moves go in.
QVector<MoveItem> markedMessages(const MessageGrid &grid);
// The message of one row; none for a row that holds no message.
std::optional<MoveItem> rowMessage(const MessageGrid &grid, int row);

// The move targets of one mailbox, in the order of the list.
QVector<TFolder> moveTargets(const QVector<TFolder> &all, int mboxIdx);
QStringList targetNames(const QVector<TFolder> &targets);
// The first target of the mailbox shown under that name: two folders may share a name.
std::optional<TFolder> findMoveTarget(const QVector<TFolder> &all, int mboxIdx,
                                      const QString &plname);

// A folder's name as a menu caption: a single & would become a hot-key marker and vanish.
QString menuCaption(const QString &plname);
// A caption without the hot-key markers a menu adds ("&&" stands for one literal "&").
QString stripHotkeys(const QString &caption);

// The chooser's client size from its widest name and the sum of its row heights.
QSize chooserClientSize(int widestTextWidth, int rowHeightsSum);
