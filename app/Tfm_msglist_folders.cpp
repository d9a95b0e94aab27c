// The main window's moves: one message from the list's context menu, the marked ones from the
// tool bar, into another folder of the mailbox or into the trash. After every move the list
// and the tree are read again, so they show what the service holds, not what was asked for.

#include "app/Tfm_msglist.h"
#include "browse/FolderTree.h"
#include "browse/MessageListController.h"
#include "browse/MessageRun.h"
#include "folders/MoveRules.h"
#include "folders/Tfm_folders_lst.h"
#include "service/Resources.h"
#include "storage/fvar.h"
#include "uikit/GuardedAction.h"
#include "uikit/MojDBox.h"

#include <QAction>
#include <QMenu>
#include <QTableView>

namespace {

const char *const MoveToFolderItem = "Przenieś do &folderu";
const char *const TrashItem = "Przenieś do &kosza";

bool confirmed(const QString &question)
{
    return MojDBox(question, QString::fromUtf8(ConfirmCaption), mtConfirmation, mbYes | mbNo,
                   mbNo) == mrYes;
}

// The chooser's answer, empty when the user chose nothing.
QString chooseFolder(QWidget *parent, const QStringList &names)
{
    Tfm_folders_lst chooser(names, parent);
    chooser.exec();
    return chooser.chosenFolder();
}

QSet<QString> movedids(const QVector<MoveItem> &messages)
{
    QSet<QString> out;
    for (const MoveItem &m : messages)
        out.insert(m.messageId);
    return out;
}

} // namespace

void Tfm_msglist::setupMoving()
{
    Przeniedofolderu1 = sg1_PopupMenu->addMenu(QString::fromUtf8(MoveToFolderItem));
    Przeniedofolderu1->setObjectName(QStringLiteral("Przeniedofolderu1"));
    Przeniedokosza1 = sg1_PopupMenu->addAction(QString::fromUtf8(TrashItem));
    Przeniedokosza1->setObjectName(QStringLiteral("Przeniedokosza1"));
    connect(Przeniedokosza1, &QAction::triggered, this,
            guarded([this] { Przeniedokosza1Click(); }));
    connect(btn_deletesel, &QAction::triggered, this, guarded([this] { btn_deleteselClick(); }));
    connect(btn_movesel, &QAction::triggered, this, guarded([this] { btn_moveselClick(); }));
    // Delete trashes the marked messages while the list or its tool bar has the focus; in the
    // tree or the message text it is no command of theirs.
    btn_deletesel->setShortcut(QKeySequence::Delete);
    btn_deletesel->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    sg1->addAction(btn_deletesel);
}

void Tfm_msglist::movetofolder(const QString &messageid, const QString &labeln, int mbox_idx)
{
    // An unknown mailbox gets no address here; the executor refuses it with its own error.
    getrequest(resourceControlData(mailboxaddress(mbox_idx), messageid), mbox_idx, {},
               QStringLiteral("patch"), bodyMoveToLabel(labeln));
}

void Tfm_msglist::movemarked(const QVector<MoveItem> &marked, const QString &labeln)
{
    MessageRun run(int(marked.size()), [&](int i) {
        movetofolder(marked.at(i).messageId, labeln, marked.at(i).mboxIdx);
        return true;
    });
    run.run();
}

void Tfm_msglist::create_movefoldersmenu(int mbox_idx)
{
    for (const TFolder &target : moveTargets(movefolders, mbox_idx)) {
        QAction *item = Przeniedofolderu1->addAction(menuCaption(target.plname));
        connect(item, &QAction::triggered, this, guarded([this, item] { SubMenuItemClick(item); }));
    }
}

void Tfm_msglist::SubMenuItemClick(QAction *Sender)
{
    const std::optional<MoveItem> message = rowMessage(sg1model->grid(), sg1ctl->currentRow());
    if (!Sender || !message)
        return;
    const std::optional<TFolder> target =
        findMoveTarget(movefolders, message->mboxIdx, stripHotkeys(Sender->text()));
    if (!target)
        return;
    movetofolder(message->messageId, target->labeln, message->mboxIdx);
    refresh_msglist({message->messageId});
    refresh_folders(true);
}

void Tfm_msglist::Przeniedokosza1Click()
{
    const std::optional<MoveItem> message = rowMessage(sg1model->grid(), sg1ctl->currentRow());
    if (!message || !confirmed(trashOneQuestion()))
        return;
    movetofolder(message->messageId, QString::fromLatin1(TrashLabel), message->mboxIdx);
    refresh_msglist({message->messageId});
    refresh_folders(true);
}

void Tfm_msglist::btn_deleteselClick()
{
    const QVector<MoveItem> marked = markedMessages(sg1model->grid());
    if (marked.isEmpty() || !confirmed(trashMarkedQuestion(int(marked.size()))))
        return;
    movemarked(marked, QString::fromLatin1(TrashLabel));
    refresh_folders(true);
    refresh_msglist(movedids(marked));
}

void Tfm_msglist::btn_moveselClick()
{
    const QVector<MoveItem> marked = markedMessages(sg1model->grid());
    if (marked.isEmpty())
        return;
    // The list shows one mailbox's folder, so the marked messages share their mailbox.
    const int mbox = marked.first().mboxIdx;
    const QString chosen = chooseFolder(this, targetNames(moveTargets(movefolders, mbox)));
    if (chosen.isEmpty())
        return;
    const std::optional<TFolder> target = findMoveTarget(movefolders, mbox, chosen);
    if (!target || !confirmed(moveMarkedQuestion(int(marked.size()), chosen)))
        return;
    movemarked(marked, target->labeln);
    refresh_folders(true);
    refresh_msglist(movedids(marked));
}
