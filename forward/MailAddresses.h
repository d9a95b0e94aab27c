#pragma once
// The sender's reading of addresses. Recipients go through the one parser the address book,
// the recipients dialog and the mailbox editor check them with (storage/MailAddressList.h).

#include "storage/MailAddressList.h"

#include <QList>
#include <QString>

// The recipients of a list; empty when the list cannot be read (the workflow checks each
// list before it sends, with the dialog's own check).
QList<MailAddress> parseAddressList(const QString &text);

// The configured sender, fromdsc + " <" + from + ">": its name is free text from the SMTP
// settings, so the address is the last bracketed part and the name whatever precedes it.
MailAddress parseMailbox(const QString &item);
