/*
 * Builds one mailbox's branch of the folder tree from the service's folder-count answer. When the
 * mailbox is not configured, has failed or got a non-array answer, the branch is a bare node with
 * a marker and " (0/0)". Otherwise five slots are kept for inbox, sent, drafts, outbox and trash,
 * in kFixed's order, and every other folder is appended after them. Each folder's counts are
 * clamped, then summed without overflow into the mailbox's own label. The inbox and every folder
 * of type "defined" become move targets, in answer order.
 */
#include "browse/FolderTree.h"

#include "service/Resources.h"

#include <limits>

const QString kMarkerNotConfigured = QStringLiteral("[NIESKONFIGUROWANA] ");
const QString kMarkerFailed = QStringLiteral("[BŁĄD] ");

namespace {

struct FixedFolder
{
    const char *word;
    QString plname;
    int image;
};

const FixedFolder kFixed[5] = {
    {"INBOX", QStringLiteral("Przychodzące"), ImgInbox},
    {"SENT", QStringLiteral("Wysłane"), ImgSent},
    {"DRAFT", QStringLiteral("Wersje robocze"), ImgDrafts},
    {"OUTBOX", QStringLiteral("W trakcie wysyłania"), ImgOutbox},
    {"TRASH", QStringLiteral("Kosz"), ImgTrash},
};

// Counts the service cannot mean (negative, fractional, not a number) count as 0, so one bad
// member leaves the rest of the tree intact.
qint64 count(const std::optional<qint64> &n)
{
    return n && *n > 0 ? *n : 0;
}

qint64 saturatingAdd(qint64 a, qint64 b)
{
    // Both arguments come from count(), so they are never negative and only upward overflow is
    // possible; for example, max - 1 plus 5 gives max.
    return a > std::numeric_limits<qint64>::max() - b ? std::numeric_limits<qint64>::max() : a + b;
}

QString counts(qint64 u, qint64 t)
{
    return QStringLiteral(" (") + QString::number(u) + QLatin1Char('/') + QString::number(t) +
           QLatin1Char(')');
}

// The result is the slot in both kFixed and the children. The tests run in order, so a folder
// labelled INBOX but named DRAFT still maps to slot 0.
int fixedIndex(const QString &label, const QString &name)
{
    if (label == QLatin1String("INBOX"))
        return 0;
    if (label == QLatin1String("SENT"))
        return 1;
    if (name == QLatin1String("DRAFT")) // the drafts folder is known by its name, not its label
        return 2;
    if (label == QLatin1String("OUTBOX"))
        return 3;
    if (label == QLatin1String("TRASH"))
        return 4;
    return -1;
}

TFolder movetarget(const TNodeData &d)
{
    TFolder f;
    f.mbox_idx = d.mboxidx;
    f.name = d.name;
    f.plname = d.plname;
    f.labeln = d.labeln;
    return f;
}

} // namespace

QVector<TFolder> movefolders;

bool mailboxconfigured(const QString &address, const QString &keyprv)
{
    return !address.trimmed().isEmpty() && !keyprv.trimmed().isEmpty();
}

MailboxNode buildmailboxnode(int mboxidx, const QString &mailboxName, MailboxState state,
                             const QJsonValue &answer)
{
    MailboxNode node;
    QString marker;
    qint64 sumU = 0;
    qint64 sumT = 0;

    if (state == MailboxState::NotConfigured)
        marker = kMarkerNotConfigured;
    else if (state == MailboxState::Failed || !answer.isArray())
        marker = kMarkerFailed;
    else {
        // Slots 0 to 4 keep their default empty node when the answer names no such folder.
        node.children.resize(5);
        for (const FolderCount &c : readFolderCounts(answer)) {
            // Only label objects describe a folder; anything else in the array is skipped.
            if (!c.isObject)
                continue;
            const qint64 u = count(c.numberOfUnreadMessages);
            const qint64 t = count(c.total);
            const QString &label = c.label;
            const QString &name = c.name;
            const QString &type = c.type;

            TNodeData data;
            data.bold = u >= 1;
            data.mboxidx = mboxidx;
            data.total = t;
            FolderNode folder;
            const int fixed = fixedIndex(label, name);
            // A second answer entry for the same fixed slot replaces the first node, but its
            // counts are still added to the mailbox sums.
            if (fixed >= 0) {
                const FixedFolder &f = kFixed[fixed];
                data.name = QString::fromLatin1(f.word);
                data.plname = f.plname;
                data.labeln = data.name;
                folder.text = f.plname + counts(u, t);
                folder.image = f.image;
            } else {
                data.name = name;
                data.plname = name;
                data.labeln = label;
                folder.text = name + counts(u, t);
                folder.image = ImgOutbox;
            }
            folder.data = data;
            if (fixed >= 0)
                node.children[fixed] = folder;
            else
                node.children.append(folder);

            sumU = saturatingAdd(sumU, u);
            sumT = saturatingAdd(sumT, t);
            // The inbox is a move target whatever its type, so an inbox of type "defined" is
            // appended twice.
            if (fixed == 0)
                node.movetargets.append(movetarget(data));
            if (type == QLatin1String("defined"))
                node.movetargets.append(movetarget(data));
        }
    }

    // For example, Answered folders counting 2/10 and 0/5 give mailboxName + " (2/15)" with an
    // empty marker, drawn bold.
    node.text = marker + mailboxName + counts(sumU, sumT);
    node.image = ImgMailbox;
    node.data.mboxidx = mboxidx;
    node.data.bold = sumU > 0;
    node.data.name = mailboxName;
    return node;
}
