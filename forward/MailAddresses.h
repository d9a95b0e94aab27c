#pragma once
// Address lists as the user types them: items separated by "," or ";" outside double
// quotes, each a bare address or a display name followed by the address in angle brackets.

#include <QList>
#include <QString>

struct MailAddress
{
    QString name;    // display name without its quotes; may be empty
    QString address; // what goes into RCPT TO
};

QList<MailAddress> parseAddressList(const QString &text);
MailAddress parseMailbox(const QString &item);
