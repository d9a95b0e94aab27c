#pragma once
// A mailbox is known by its address; its place in the list changes when another one is
// removed. What keeps a mailbox's index (the message list, its query, the message cache) follows
// a change of the list through this map.

#include <QStringList>
#include <QVector>

struct TSkrzynka;

// For each index of the list before (given by its addresses), the index of the same mailbox
// in the list after, or -1 when it is gone. Addresses match first, in order (two rows of one
// address pair up one to one); a mailbox whose address was edited keeps its place when that
// place still holds a mailbox no other one matched.
QVector<int> mailboxindexmap(const QStringList &before, const QStringList &after);

// True when every index maps to itself (nothing that keeps an index has to change).
bool isidentitymap(const QVector<int> &map);

// The mailboxes' addresses, in their order.
QStringList mailboxaddresses(const QVector<TSkrzynka> &mailboxes);
