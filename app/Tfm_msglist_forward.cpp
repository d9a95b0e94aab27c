// The main window's forwarding to e-mail: the received messages chosen in the list are
// exported with their attachments, made into e-mails from the templates, submitted one after
// the other over SMTP and logged. A forwarded e-mail carries an official letter: only a
// message exported whole is sent, and only the server's acceptance of the data counts as
// sent.

#include "app/Tfm_msglist.h"
#include "browse/MessageListController.h"
#include "browse/MessageListModel.h"
#include "browse/MessageView.h"
#include "browse/PrivateFiles.h"
#include "forward/ForwardRules.h"
#include "forward/ForwardRun.h"
#include "forward/mail_cfg.h"
#include "forward/sendmail.h"
#include "service/Resources.h"
#include "storage/fvar.h"
#include "uikit/GuardedAction.h"
#include "uikit/MojDBox.h"

#include <QAction>
#include <QDateTime>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>

namespace {

const char *const ForwardItem = "Przekaż na &email";
const char *const ErrorCaption = "Błąd";
const char *const SendFailedText = "Wysyłka nie powiodła się!\r\n";
const char *const NotReceivedText =
    "Nie można wykonać operacji przekazywania zbiorczego.\r\nWszystkie przekazywane "
    "wiadomościu muszą mieć status \"Odebrane\".\r\nOdbierz wiadomości i spróbuj ponownie.";
const char *const NoMessageIdText = "Brak identyfikatora wiadomości.";
const char *const NotSentText = "\r\nWiadomość nie zostanie wysłana.";
const char *const NoServerText = "Nie skonfigurowano serwera poczty email.\r\nUstaw go w menu "
                                 "\"Ustawienia\" → \"Serwer poczty email\".";
const char *const ForwardedText = "Wiadomość została przekazana na email.";

// What a forwarding run asks of the window: the export with its boxes, the recipients as the
// dialog holds them, the question about a certificate, the SMTP settings.
ForwardRun::Hooks forwardhooks(Tfm_msglist &window, const QPointer<Tfm_sendmail> &dialog)
{
    ForwardRun::Hooks hooks;
    hooks.exportMessage = [&window](const TMsgforsend &msg) {
        TMsgemail source = window.getmessage_and_save(msg.messageid, msg.mbox_idx);
        if (source.failure.isEmpty() && source.datador.trimmed().isEmpty())
            source.datador = probabledelivery(QDateTime::currentDateTime(), window.timeoffset);
        return source;
    };
    hooks.recipients = [dialog] {
        return dialog ? ForwardRecipients{dialog->emailtoedit->text(), dialog->cctoedit->text()}
                      : ForwardRecipients{};
    };
    hooks.trustCertificate = [](const SmtpPeerCertificate &certificate) {
        return asktrustsmtpcertificate(certificate);
    };
    hooks.settings = [] { return smtpcfg; };
    return hooks;
}

} // namespace

void Tfm_msglist::setupForwarding()
{
    Przekanaemail1 = new QAction(QString::fromUtf8(ForwardItem), sg1_PopupMenu);
    Przekanaemail1->setObjectName(QStringLiteral("Przekanaemail1"));
    sg1_PopupMenu->addAction(Przekanaemail1);
    connect(Przekanaemail1, &QAction::triggered, this, guarded([this] { Przekanaemail1Click(); }));
    connect(btn_forwardsel, &QAction::triggered, this, guarded([this] { btn_forwardselClick(); }));
}

TMsgemail Tfm_msglist::getmessage_and_save(const QString &messageid, int mbox_idx)
{
    TMsgemail mail;
    if (messageid.isEmpty()) {
        mail.failure = QString::fromUtf8(NoMessageIdText);
        return mail;
    }
    QVector<TMsgFileList> attachments;
    mail = exportfields(getfullmessage(messageid, mbox_idx), mailboxname(mbox_idx), mbox_idx,
                        messageid, &attachments);
    if (mail.failure.isEmpty()) {
        try {
            saveattachments(mail, attachments, privatetempfolder(),
                            [this](const TMsgFileList &file, StagedFile &staged) {
                                return fetchattachment(file, staged);
                            });
        } catch (...) {
            deletedirtree(mail.tmpdir);
            throw;
        }
    }
    // Sending it anyway would deliver an empty letter, or one without its attachments, that
    // its recipient takes for whole.
    if (mail.files.size() < attachments.size())
        MojDBox(extractionerrortext(mail) + QString::fromUtf8(NotSentText),
                QString::fromUtf8(ErrorCaption), mtError, mbOK, mbOK);
    else if (!mail.failure.isEmpty())
        MojDBox(mail.failure + QString::fromUtf8(NotSentText), QString::fromUtf8(ErrorCaption),
                mtError, mbOK, mbOK);
    return mail;
}

void Tfm_msglist::btn_forwardselClick()
{
    if (forwarding())
        return;
    const ForwardSelection selection = checkedforforward(sg1model->grid());
    if (selection.notReceivedRow >= 1) {
        MojDBox(QString::fromUtf8(NotReceivedText), QString::fromUtf8(ErrorCaption), mtError, mbOK,
                mbOK);
        sg1ctl->setCurrentRow(selection.notReceivedRow);
        return;
    }
    const QVector<TMsgforsend> &list = selection.messages;
    const ForwardTotals totals = sendselectedmails(list);
    const ForwardSummary summary =
        forwardsummary(int(list.size()), totals.sent, !totals.goAhead, totals.refused);
    switch (summary.kind) {
    case ForwardSummary::Kind::None:
        return;
    case ForwardSummary::Kind::Information:
    case ForwardSummary::Kind::Success:
        MojDBox(summary.text, summary.caption, mtInformation, mbOK, mbOK);
        break;
    case ForwardSummary::Kind::Failure:
        MojDBox(summary.text, summary.caption, mtError, mbOK, mbOK);
        break;
    case ForwardSummary::Kind::Partial:
        MojDBox(summary.text, summary.caption, mtWarning, mbOK, mbOK);
        break;
    }
    if (summary.refreshList && !m_closing)
        refresh_msglist();
}

void Tfm_msglist::Przekanaemail1Click()
{
    if (forwarding())
        return;
    const std::optional<RowMessage> m = rowmessage(sg1model->grid(), sg1ctl->currentRow());
    QVector<TMsgforsend> list;
    if (m && m->opened)
        list.append({m->messageId, m->mboxIdx});
    const ForwardTotals totals = sendselectedmails(list);
    // No box follows a single forward; a failure showed its own. A line in the status bar
    // still tells the user that the e-mail went out; recipients it did not reach are a
    // failure, and get a box.
    if (totals.sent == 1 && !m_closing) {
        statusBar()->showMessage(QString::fromUtf8(ForwardedText), 10000);
        if (!totals.refused.isEmpty()) {
            const ForwardSummary summary = forwardsummary(1, 1, false, totals.refused);
            MojDBox(summary.text, summary.caption, mtWarning, mbOK, mbOK);
        }
    }
}

ForwardTotals Tfm_msglist::sendselectedmails(const QVector<TMsgforsend> &msgslst)
{
    ForwardTotals totals;
    if (msgslst.isEmpty() || m_forwardRun)
        return totals;
    // Without a server every message would fail in turn, each with its own box and log row.
    if (smtpcfg.host.trimmed().isEmpty()) {
        MojDBox(QString::fromUtf8(NoServerText), QString::fromUtf8(ErrorCaption), mtError, mbOK,
                mbOK);
        return totals;
    }
    // One forward at a time: a second one started while this waits or runs would share the
    // dialog and the log.
    btn_forwardsel->setEnabled(false);
    Przekanaemail1->setEnabled(false);
    const QPointer<Tfm_sendmail> dialog = new Tfm_sendmail(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    ForwardRun *run = new ForwardRun(msgslst, forwardhooks(*this, dialog), this);
    m_forwardRun = run;
    const auto finish = qScopeGuard([this, dialog] {
        if (dialog)
            dialog->close();
        delete dialog.data();
        delete m_forwardRun.data();
        btn_forwardsel->setEnabled(true);
        Przekanaemail1->setEnabled(true);
    });
    connect(run, &ForwardRun::progress, dialog.data(), &Tfm_sendmail::setstatus);
    connect(run, &ForwardRun::sending, dialog.data(), [dialog](bool busy) {
        if (dialog)
            dialog->BitBtn5->setEnabled(!busy);
    });
    connect(run, &ForwardRun::sendFailed, this, [](const QString &errorText) {
        MojDBox(QString::fromUtf8(SendFailedText) + errorText, QString::fromUtf8(ErrorCaption),
                mtError, mbOK, mbOK);
    });
    connect(run, &ForwardRun::messageDone, this, [this](const ForwardLogRow &row) {
        instersmtplog(row.messageId, row.from, row.to, row.result);
    });
    dialog->loaddefaults(msgslst.first().mbox_idx);
    dialog->show();
    if (m_closing)
        run->cancel();
    // The user decides in the dialog; a window closed meanwhile cancels the run.
    if (run->state() == ForwardRun::State::Ready &&
        dialog->decision() == Tfm_sendmail::Decision::Waiting) {
        QEventLoop loop;
        connect(dialog.data(), &Tfm_sendmail::decided, &loop, &QEventLoop::quit);
        connect(run, &ForwardRun::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!dialog || dialog->decision() != Tfm_sendmail::Decision::Send || run->cancelled())
        return totals;
    totals.goAhead = true;
    {
        QEventLoop loop;
        connect(run, &ForwardRun::finished, &loop, &QEventLoop::quit);
        run->run();
        if (run->state() != ForwardRun::State::Finished)
            loop.exec();
        // The program is ending (every loop returns at once): the run ends here.
        run->cancel();
    }
    totals.sent = run->bulksent_count();
    totals.refused = run->bulkrefused();
    if (run->error())
        std::rethrow_exception(run->error());
    return totals;
}
