/*
 * Works out where each mailbox index moves when the list is edited, in two passes. The first pass
 * pairs exact addresses, ignoring letter case. The second lets an unmatched mailbox keep its own
 * index when that index is still free.
 */
#include "storage/MailboxIdentity.h"

#include "storage/fvar.h"

QVector<int> mailboxindexmap(const QStringList &before, const QStringList &after)
{
    QVector<int> map(before.size(), -1);
    QVector<bool> taken(after.size(), false);
    for (int i = 0; i < before.size(); ++i) {
        for (int j = 0; j < after.size(); ++j) {
            // Each entry of the new list is claimed only once, so duplicates pair in order: before
            // [a, a] and after [a] give [0, -1].
            if (!taken[j] && after[j].compare(before[i], Qt::CaseInsensitive) == 0) {
                map[i] = j;
                taken[j] = true;
                break;
            }
        }
    }
    // An address changed in the editor: same place, and nobody else claims it.
    for (int i = 0; i < before.size(); ++i) {
        // Trace: before [a, b], after [c, b]. The first pass maps b to 1; c is no address the old
        // list had, so a keeps 0 and the result is [0, 1].
        if (map[i] >= 0 || i >= after.size() || taken[i] || before.contains(after[i]))
            continue;
        map[i] = i;
        taken[i] = true;
    }
    return map;
}

bool isidentitymap(const QVector<int> &map)
{
    for (int i = 0; i < map.size(); ++i)
        if (map[i] != i)
            return false;
    return true;
}

QStringList mailboxaddresses(const QVector<TSkrzynka> &mailboxes)
{
    QStringList out;
    for (const TSkrzynka &mb : mailboxes)
        out << mb.address;
    return out;
}
