// The mailbox actions of the main window's folder tree: its context menu, editing, adding
// and removing a mailbox.

#include "app/Tfm_msglist.h"
#include "browse/FolderTreeItem.h"
#include "browse/FolderTreeView.h"
#include "browse/MessageListController.h"
#include "browse/MessageListQuery.h"
#include "mailboxes/keysmanager.h"
#include "storage/MailboxIdentity.h"
#include "storage/MessageCache.h"
#include "storage/Tf1.h"
#include "storage/fvar.h"
#include "uikit/GuardedAction.h"
#include "uikit/MojDBox.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>

namespace {

const QString kEditItem = QStringLiteral("&Edytuj skrzynkę");
const QString kDeleteItem = QStringLiteral("&Usuń skrzynkę");
const QString kNewItem = QStringLiteral("Utwórz &nową skrzynkę");
const char *const InformationCaption = "Informacja";
const char *const ConfirmationCaption = "Potwierdzenie";
const char *const DeleteQuestion = "Czy na pewno chcesz usunąć skrzynkę \"%1\"?";
const char *const ChangeRefusedText =
    "Skrzynki można zmieniać po zakończeniu przekazywania wiadomości na email.";

} // namespace

void Tfm_msglist::TreeView1MouseDown(const QPoint &pos)
{
    if (!tl1_popupmenu)
        tl1_popupmenu = new QMenu(this);
    QTreeWidgetItem *node = TreeView1->itemAt(pos);
    tl1_popupmenu->clear();

    auto add = [this](const QString &text, int tag, bool remove) {
        QAction *item = tl1_popupmenu->addAction(text);
        item->setData(tag);
        QObject::connect(item, &QAction::triggered, this, guarded([this, tag, remove] {
                             if (remove)
                                 mboxdelete(tag);
                             else
                                 mboxedit(tag);
                         }));
    };

    if (!node) {
        add(kNewItem, -1, false);
        return;
    }
    const TNodeData *data = nodedata(node);
    if (node->parent() || !data)
        return; // folders and mailbox nodes without a record get no menu
    add(kEditItem, data->mboxidx, false);
    add(kDeleteItem, data->mboxidx, true);
    add(kNewItem, -1, false);
}

bool Tfm_msglist::mailboxchangerefused()
{
    if (!forwarding())
        return false;
    MojDBox(QString::fromUtf8(ChangeRefusedText), QString::fromUtf8(InformationCaption),
            mtInformation, mbOK, mbOK);
    return true;
}

void Tfm_msglist::mboxedit(int tag)
{
    if (mailboxchangerefused())
        return;
    const QStringList before = mailboxaddresses(skrzynki);
    {
        TForm1 editor(this);
        editor.indexno = tag;
        editor.exec();
    }
    mailboxeschanged(before);
    refresh_folders(false);
}

void Tfm_msglist::mboxdelete(int tag)
{
    if (mailboxchangerefused())
        return;
    // The mailbox goes with its private key: a slip of the mouse must not cost a new
    // registration with the service, so the tree asks as the mailbox list does.
    if (tag >= 0 && tag < skrzynki.size() &&
        MojDBox(QString::fromUtf8(DeleteQuestion).arg(skrzynki.at(tag).name),
                QString::fromUtf8(ConfirmationCaption), mtConfirmation, mbYes | mbNo,
                mbNo) != mrYes)
        return;
    // A refused save must not leave the mailbox gone on screen but still in the file.
    const QVector<TSkrzynka> before = skrzynki;
    const QStringList addresses = mailboxaddresses(skrzynki);
    if (tag >= 0 && tag < skrzynki.size())
        deletemailbox(skrzynki, tag);
    try {
        savemailboxes();
    } catch (...) {
        skrzynki = before;
        throw;
    }
    mailboxeschanged(addresses);
    refresh_folders(false);
}

void Tfm_msglist::mailboxeschanged(const QStringList &before)
{
    const QStringList after = mailboxaddresses(skrzynki);
    const QVector<int> map = mailboxindexmap(before, after);
    QStringList names;
    for (const TSkrzynka &mb : std::as_const(skrzynki))
        names << mb.name;
    // The cache first: a row left under an index that now names another mailbox would show
    // that mailbox a stranger's letter.
    if (f1)
        remapcachemailboxes(f1->FDConnection1, map);

    auto follow = [&map](int idx) { return idx >= 0 && idx < map.size() ? map[idx] : -1; };
    if (!msglistquery.url.isEmpty()) {
        const int now = follow(msglistquery.mbox_idx);
        if (now < 0)
            msglistquery = TMessageListQuery();
        else
            followmailbox(msglistquery, now, names.value(now));
    }
    const QString current = sg1model->grid().row(sg1ctl->currentRow()).messageId;
    sg1model->remapMailboxes(map, names);
    for (TMsgFileList &file : msgfiles)
        file.mbox_idx = follow(file.mbox_idx);
    const int shown = follow(m_shownMbox);
    const int row = sg1model->grid().findMessage(current);
    if (m_shownMbox >= 0 && shown < 0) {
        clearmessagepane();
    } else {
        m_shownMbox = shown;
    }
    if (row >= 1)
        sg1ctl->setCurrentRow(row);
    else if (!sg1model->grid().holdsMessage(1))
        clearmessagepane();
}
