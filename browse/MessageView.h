#pragma once
// What the message pane shows: the six header fields as a list row gives them, and what a
// full message (from the service or the message cache) puts in their place. No widgets.

#include "browse/MessageGrid.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <optional>

struct MessageHeaders
{
    QString temat;
    QString od;
    QString do_;
    QString dwplyw;
    QString ddor;
    QString timeleft;
};

// The texts the fields have before any message is shown.
MessageHeaders initialheaders();

// The fields from a row: subject, sender, mailbox name, the two dates and the service's days
// left, as the row shows them.
MessageHeaders headersfromrow(const MessageGrid &grid, int row);

// What the view needs of a list row's message.
struct RowMessage
{
    QString messageId;
    int mboxIdx = -1; // -1 when the row's index is no number
    bool hasReceiptDate = false;
    bool opened = false;   // "1"
    bool unopened = false; // "0"; a row may be neither when the service did not say
    bool checked = false;
};
// nullopt for a row that holds no message.
std::optional<RowMessage> rowmessage(const MessageGrid &grid, int row);

// The members of a full message that the pane shows. An unset field leaves the pane's field
// as the row set it.
struct MessageContent
{
    QString body;
    std::optional<QString> subject;
    std::optional<QString> sender;
    std::optional<QString> arrival; // date only, Warsaw time
    std::optional<QString> receipt; // date only, Warsaw time
    QJsonArray attachments;
};

// The message of a full-message answer: the first element of the array. nullopt when the
// answer is no array, the array is empty, its first element is no object, or the message's
// attachments are there (and not null) but are no array: the pane then shows nothing of it.
std::optional<MessageContent> readmessagecontent(const QJsonValue &answer);
