#pragma once
// The message cache as the message view uses it: the newest row of one message, and one new
// row for each fetch of a received message.

#include "storage/SqlDb.h"

#include <optional>

// The msg_data of the newest row for exactly this message of this mailbox; nullopt when there
// is none. The identifier comes from the service and is matched as it is, so that characters
// a pattern would read as wildcards can never show another message.
std::optional<QString> cachedmessage(SqlDb &db, int mbox_idx, const QString &msg_id);

// Writes a row with dt_epoch in local time counted as UTC, as the start-up purge counts it.
void cachemessage(SqlDb &db, int mbox_idx, const QString &msg_id, const QString &msg_data);

// The mailboxes' places changed (see mailboxindexmap): rows of a mailbox that is gone are
// deleted, the others follow their mailbox, all in one transaction.
void remapcachemailboxes(SqlDb &db, const QVector<int> &map);
