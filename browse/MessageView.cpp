/*
 * Turns list rows and full-message answers into what the message pane shows. Rows give headers and
 * a RowMessage directly. A full-message answer is checked for shape first, then each header member
 * is taken only when it is a string, so absent or odd members leave the row's text in place.
 */
#include "browse/MessageView.h"

#include "service/Resources.h"
#include "service/WarsawTime.h"

#include <QJsonObject>

namespace {

// Any non-object gives undefined, including undefined from a missing outer member. Nested lookups
// such as from, contributor, companyName therefore chain without checks.
QJsonValue member(const QJsonValue &v, const char *name)
{
    return v.isObject() ? v.toObject().value(QLatin1String(name)) : QJsonValue();
}

std::optional<QString> text(const QJsonValue &v)
{
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

// A service date as the pane shows it; a date that does not parse leaves its field alone.
std::optional<QString> warsawDate(const QJsonValue &v)
{
    if (!v.isString())
        return std::nullopt;
    try {
        // Only the first ten characters of the converted text are kept, the date part.
        return utctowawa(v.toString()).left(10);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

MessageHeaders initialheaders()
{
    const QString dash = QStringLiteral("-");
    const QString noDate = QStringLiteral("0000-00-00");
    return {dash, dash, dash, noDate, noDate, dash};
}

MessageHeaders headersfromrow(const MessageGrid &grid, int row)
{
    const MessageRow &r = grid.row(row);
    return {r.subject, r.sender, r.mailboxName, r.arrival, r.receipt, r.daysLeft};
}

std::optional<RowMessage> rowmessage(const MessageGrid &grid, int row)
{
    // Rows past the end are turned away before grid.row is asked for them.
    if (row >= grid.rowCount() || !grid.holdsMessage(row))
        return std::nullopt;
    const MessageRow &r = grid.row(row);
    RowMessage m;
    m.messageId = r.messageId;
    m.mboxIdx = r.mailboxIndex();
    // A receipt cell holding only spaces counts as no receipt date.
    m.hasReceiptDate = !r.receipt.trimmed().isEmpty();
    m.opened = r.isOpened();
    m.unopened = r.isUnopened();
    m.checked = r.isChecked();
    return m;
}

std::optional<MessageContent> readmessagecontent(const QJsonValue &answer)
{
    if (!answer.isArray() || answer.toArray().isEmpty() || !answer.toArray().at(0).isObject())
        return std::nullopt;
    const QJsonValue message = answer.toArray().at(0);
    const QJsonValue attachments = member(message, "attachments");
    // null says "none" as well as a missing member does.
    if (!attachments.isUndefined() && !attachments.isNull() && !attachments.isArray())
        return std::nullopt;
    const QJsonValue meta = member(message, "messageMetadata");
    MessageContent m;
    m.body = jsonText(member(message, "textBody"));
    m.subject = text(member(meta, "subject"));
    m.sender = text(member(member(member(meta, "from"), "contributor"), "companyName"));
    m.arrival = warsawDate(member(meta, "timestamp"));
    m.receipt = warsawDate(member(meta, "receiptDate"));
    // toArray of null or undefined gives an empty array, so a message without attachments gets an
    // empty list.
    m.attachments = attachments.toArray();
    return m;
}
