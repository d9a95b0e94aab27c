// The main window's forward log: one row per attempt, and the history of one message from
// the list's context menu.

#include "app/Tfm_msglist.h"
#include "browse/MessageListController.h"
#include "browse/MessageListModel.h"
#include "forward/fwd_history.h"
#include "storage/ForwardLog.h"
#include "storage/Tf1.h"
#include "storage/fvar.h"

#include <QAction>
#include <QDateTime>
#include <QMenu>

namespace {
// Decoded with fromUtf8 when the action is made, since the text holds non-ASCII letters.
const char *const HistoryItem = "Pokaż &historę przekierowań";
} // namespace

// Appends the history item to sg1_PopupMenu, so that menu must already exist; setupMessageList
// creates it.
void Tfm_msglist::setupHistory()
{
    Pokahistorprzekierowa1 = new QAction(QString::fromUtf8(HistoryItem), sg1_PopupMenu);
    Pokahistorprzekierowa1->setObjectName(QStringLiteral("Pokahistorprzekierowa1"));
    sg1_PopupMenu->addAction(Pokahistorprzekierowa1);
    connect(Pokahistorprzekierowa1, &QAction::triggered, this,
            [this] { Pokahistorprzekierowa1Click(); });
}

void Tfm_msglist::instersmtplog(const QString &msg_id, const QString &from_e, const QString &to_e,
                                const QString &send_res)
{
    // Stamps the attempt with the current time, formatted by forwardlogtime, and writes it through
    // f1's connection.
    insertforwardlog(f1->FDConnection1, forwardlogtime(QDateTime::currentDateTime()), msg_id,
                     from_e, to_e, send_res);
}

// The :: prefix reaches the free function of the same name, which this member would otherwise
// hide.
void Tfm_msglist::showfwdhistory(const QString &msg_id, const QString &subj_edo,
                                 const QString &from_edo)
{
    ::showfwdhistory(this, f1->FDConnection1, msg_id, subj_edo, from_edo);
}

void Tfm_msglist::Pokahistorprzekierowa1Click()
{
    const MessageGrid &grid = sg1model->grid();
    const int row = sg1ctl->currentRow();
    // Only an opened message shows its history; for any other row the menu item does nothing.
    const MessageRow &r = grid.row(row);
    if (!r.isOpened())
        return;
    showfwdhistory(r.messageId, r.subject, r.sender);
}
