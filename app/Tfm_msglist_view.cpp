// The main window's message pane: showing the list's messages, receiving them (which the
// service counts as their receipt, so only on the user's word), the message cache, and the
// attachments: opening, saving and dragging them out.

#include "app/ErrorBoxes.h"
#include "app/Tfm_msglist.h"
#include "browse/MessageListController.h"
#include "browse/MessageView.h"
#include "browse/PrivateFiles.h"
#include "service/AttachmentContent.h"
#include "service/HttpExecutor.h"
#include "service/ServiceRequest.h"
#include "storage/MessageCache.h"
#include "storage/TarnvelError.h"
#include "storage/Tf1.h"
#include "storage/fvar.h"
#include "uikit/FileDialogs.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>

namespace {

constexpr int kAttachmentListWidth = 135;
constexpr int kCaptionLength = 30;
const char *const PobierzText = "Pobierz";
const char *const ZapiszPlikText = "Zapisz plik";
const char *const SaveFilterText = "*.*|*.*";
const char *const CannotOpenText = "Nie można otworzyć pliku %1.";
const char *const ReceiveFailedText =
    "Nie udało się odebrać wiadomości „%1” od %2. Wiadomość pozostaje nieodebrana; "
    "spróbuj ponownie później.";
const char *const ReceiveSomeFailedText = "Nie odebrano %1 z %2 zaznaczonych wiadomości.";
const char *const DownloadFailedText = "Nie udało się pobrać załącznika „%1”: %2";
const char *const NoContentText =
    "odpowiedź serwera nie zawiera treści pliku albo nie jest ona poprawnym tekstem Base64.";
const char *const BrokenAnswerText = "odpowiedź serwera jest niepełna lub nieczytelna.";
const char *const EmptyFileText = "serwer przesłał pusty plik.";

// The answer kept in the cache, when it still reads as a message.
QJsonValue cachedanswer(int mbox_idx, const QString &messageid)
{
    const std::optional<QString> text = cachedmessage(f1->FDConnection1, mbox_idx, messageid);
    if (!text)
        return QJsonValue(QJsonValue::Undefined);
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    const QJsonValue answer = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue();
    return readmessagecontent(answer) ? answer : QJsonValue(QJsonValue::Undefined);
}

} // namespace

void Tfm_msglist::setupMessageView()
{
    showheaders(initialheaders());
    for (QLabel *label : pl_msg_headers->findChildren<QLabel *>()) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }

    Pobierz1 = new QAction(QString::fromUtf8(PobierzText), sg1_PopupMenu);
    Pobierz1->setObjectName(QStringLiteral("Pobierz1"));
    sg1_PopupMenu->insertAction(sg1_PopupMenu->actions().value(0), Pobierz1);
    connect(Pobierz1, &QAction::triggered, this, [this] { Pobierz1Click(); });
    sg1ctl->currentRowChanged = [this] { sg1Click(); };
    sg1ctl->doubleClicked = [this](int) { sg1DblClick(); };
    connect(btn_odbierzsel, &QAction::triggered, this, [this] { btn_odbierzselClick(); });

    PopupMenu1 = new QMenu(ListView1);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Zapiszplik1 = PopupMenu1->addAction(QString::fromUtf8(ZapiszPlikText));
    Zapiszplik1->setObjectName(QStringLiteral("Zapiszplik1"));
    // Shown as a hint; the list itself answers the keys (see AttachmentListView).
    Zapiszplik1->setShortcut(QKeySequence::Save);
    Zapiszplik1->setShortcutContext(Qt::WidgetShortcut);
    connect(Zapiszplik1, &QAction::triggered, this, [this] { Zapiszplik1Click(); });
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // Only on an item: beside them the menu would save whichever item was chosen last.
        const QModelIndex at = ListView1->indexAt(pos);
        if (!at.isValid())
            return;
        popupatt = at.row();
        PopupMenu1->popup(ListView1->viewport()->mapToGlobal(pos));
    });
    ListView1->opened = [this](int row) {
        ListView1->setCurrentRow(row);
        ListView1DblClick();
    };
    ListView1->saveRequested = [this](int row) {
        popupatt = row;
        Zapiszplik1Click();
    };
    ListView1->mouseDown = [this](Qt::MouseButton button, int row) {
        ListView1MouseDown(button, row);
    };
    ListView1->dragFiles = [this] { return ListView1StartDrag(); };
}

void Tfm_msglist::showheaders(const MessageHeaders &headers)
{
    el_temat->setText(headers.temat);
    el_od->setText(headers.od);
    el_do->setText(headers.do_);
    el_dwplyw->setText(headers.dwplyw);
    el_ddor->setText(headers.ddor);
    el_timeleft->setText(headers.timeleft);
    for (QLineEdit *edit : {el_temat, el_od, el_do, el_dwplyw, el_ddor, el_timeleft})
        edit->setCursorPosition(0);
}

void Tfm_msglist::clearattachments()
{
    ListView1->clear();
    msgfiles.clear();
    im_ext.clear();
}

void Tfm_msglist::setattachmentlistwidth()
{
    const QList<int> sizes = Splitter4->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (msgfiles.isEmpty())
        Splitter4->setSizes({total, 0});
    else
        Splitter4->setSizes({std::max(0, total - kAttachmentListWidth), kAttachmentListWidth});
}

bool Tfm_msglist::getmessage(const QString &messageid, int mbox_idx, bool isrcvdate)
{
    clearattachments();
    if (messageid.isEmpty())
        return false;
    m_shownMbox = mbox_idx;
    m_shownMessageId = messageid;
    // What a failed request writes there must not end up below an earlier letter's text.
    Memo1->clear();
    m_memoHoldsLetter = false;
    QJsonValue answer(QJsonValue::Undefined);
    if (isrcvdate)
        answer = cachedanswer(mbox_idx, messageid);
    const bool fromCache = !answer.isUndefined();
    if (!fromCache)
        answer = getfullmessage(messageid, mbox_idx);

    const std::optional<MessageContent> message = readmessagecontent(answer);
    if (message) {
        if (message->sender)
            el_od->setText(*message->sender);
        if (message->subject)
            el_temat->setText(*message->subject);
        if (message->arrival)
            el_dwplyw->setText(*message->arrival);
        if (message->receipt)
            el_ddor->setText(*message->receipt);
        p_attachements(message->attachments, mbox_idx, messageid);
        Memo1->setPlainText(message->body);
        m_memoHoldsLetter = true;
    }
    // Without a message the area keeps what the failed request wrote there.

    // Only what reads as a message is kept: anything else would be fetched again each time
    // and leave a row each time.
    if (!fromCache && isrcvdate && message) {
        // The message is shown and, if it was unopened, received: a cache that cannot be
        // written must not hide that.
        try {
            cachemessage(
                f1->FDConnection1, mbox_idx, messageid,
                QString::fromUtf8(QJsonDocument(answer.toArray()).toJson(QJsonDocument::Compact)));
        } catch (const std::exception &error) {
            showDefaultErrorBox(errorMessage(error));
        }
    }
    return answer.isArray();
}

QJsonValue Tfm_msglist::getfullmessage(const QString &messageid, int mbox_idx)
{
    return getrequest(resourceMessage(mailboxaddress(mbox_idx), messageid), mbox_idx,
                      paramsMessageFull(), QStringLiteral("get"), QString());
}

bool Tfm_msglist::receivemessage(const QString &messageid, int mbox_idx, bool isrcvdate)
{
    if (!getmessage(messageid, mbox_idx, isrcvdate))
        return false;
    // Found again by its identifier: the row is not held across the wait for the answer.
    const int row = sg1model->grid().findMessage(messageid);
    if (row >= 1)
        sg1model->setOpened(row, true);
    return true;
}

void Tfm_msglist::clearmessagepane()
{
    showheaders(initialheaders());
    Memo1->clear();
    m_memoHoldsLetter = false;
    clearattachments();
    setattachmentlistwidth();
    m_shownMbox = -1;
    m_shownMessageId.clear();
}

void Tfm_msglist::onselected_msglst_row(int currrow)
{
    const std::optional<RowMessage> m = rowmessage(sg1model->grid(), currrow);
    if (!m) {
        // An empty list shows no message, least of all one of the folder shown before.
        clearmessagepane();
        return;
    }
    showheaders(headersfromrow(sg1model->grid(), currrow));
    m_shownMbox = m->mboxIdx;
    m_shownMessageId = m->messageId;
    Memo1->clear();
    m_memoHoldsLetter = false;
    clearattachments();
    // A mere selection never fetches an unopened message: that would receive it.
    if (m->opened)
        getmessage(m->messageId, m->mboxIdx, m->hasReceiptDate);
    setattachmentlistwidth();
}

void Tfm_msglist::sg1Click()
{
    // A reload makes the same message current again: what the pane shows of it (and what was
    // written there meanwhile, the reason of a failed request) stays, and nothing is fetched.
    const int row = sg1ctl->currentRow();
    const std::optional<RowMessage> m = rowmessage(sg1model->grid(), row);
    if (m && m->mboxIdx == m_shownMbox && m->messageId == m_shownMessageId)
        return;
    onselected_msglst_row(row);
}

void Tfm_msglist::sg1DblClick()
{
    const std::optional<RowMessage> m = rowmessage(sg1model->grid(), sg1ctl->currentRow());
    if (!m)
        return;
    if (m->unopened) {
        // Receiving has legal effect: a failure must be plain, and leaves the row and the
        // cache as they were. The tree is read again either way, so its counts are the
        // service's.
        bool received = false;
        try {
            received = receivemessage(m->messageId, m->mboxIdx, m->hasReceiptDate);
        } catch (const std::exception &error) {
            // No connection: the default error box follows, and the pane says which message.
            receivefailed(m->messageId, errorMessage(error));
            throw;
        }
        if (!received)
            receivefailed(m->messageId);
        refresh_folders(true);
    } else {
        getmessage(m->messageId, m->mboxIdx, m->hasReceiptDate);
    }
    setattachmentlistwidth();
}

void Tfm_msglist::Pobierz1Click()
{
    sg1DblClick();
}

void Tfm_msglist::btn_odbierzselClick()
{
    QVector<RowMessage> todo;
    for (int r = 1; r < sg1model->grid().rowCount(); ++r) {
        const std::optional<RowMessage> m = rowmessage(sg1model->grid(), r);
        if (m && m->checked && m->unopened)
            todo.append(*m);
    }
    int failed = 0;
    for (const RowMessage &m : todo) {
        // The pane shows each message in turn, with its row's own fields.
        const int now = sg1model->grid().findMessage(m.messageId);
        if (now >= 1)
            showheaders(headersfromrow(sg1model->grid(), now));
        if (!receivemessage(m.messageId, m.mboxIdx, m.hasReceiptDate)) {
            receivefailed(m.messageId);
            ++failed;
        }
        setattachmentlistwidth();
    }
    refresh_folders(true);
    if (failed > 0)
        statusBar()->showMessage(
            QString::fromUtf8(ReceiveSomeFailedText).arg(failed).arg(todo.size()));
}

void Tfm_msglist::receivefailed(const QString &messageid, const QString &why)
{
    const int row = sg1model->grid().findMessage(messageid);
    const QString subject = row >= 1 ? sg1model->grid().row(row).subject : messageid;
    const QString sender = row >= 1 ? sg1model->grid().row(row).sender : QString();
    const QString text = QString::fromUtf8(ReceiveFailedText).arg(subject, sender);
    statusBar()->showMessage(text);
    // Above what the service answered, so the text area says it as well.
    const QString reason = why.isEmpty() ? Memo1->toPlainText() : why;
    Memo1->setPlainText(reason.isEmpty() ? text : text + QStringLiteral("\n\n") + reason);
    m_memoHoldsLetter = false;
}

void Tfm_msglist::p_attachements(const QJsonArray &ja_att, int mbox_idx, const QString &messageid)
{
    msgfiles = attachmentrecords(ja_att, mbox_idx, messageid);
    im_ext.clear();
    QStringList captions;
    QStringList tips;
    for (int i = 0; i < msgfiles.size(); ++i) {
        // The list shows each file under the name it gets on disk.
        const QString name = attachmentfilename(msgfiles.at(i).filename);
        GetFileIcon(name, im_ext);
        captions << ShortenFileName(name, kCaptionLength);
        tips << ListView1InfoTip(i);
    }
    ListView1->fill(captions, tips, im_ext);
}

QString Tfm_msglist::ListView1InfoTip(int Item) const
{
    if (Item < 0 || Item >= msgfiles.size())
        return QString();
    // The whole name as it came, which the caption may have shortened and the file on disk
    // may have cleaned.
    return visiblefilename(msgfiles.at(Item).filename);
}

bool Tfm_msglist::fetchattachment(const TMsgFileList &file, StagedFile &staged, QString *why)
{
    // The file goes to disk while the answer arrives; room and time for it as large as the
    // message said it is. A disk that refuses the bytes ends the download there.
    AttachmentDecoder decoder(staged.device());
    const std::optional<HttpResponse> answer = getrequestraw(
        resourceAttachment(mailboxaddress(file.mbox_idx), file.messageid, file.attachmentId),
        file.mbox_idx, attachmentLimits(file.size > 0 ? std::optional(file.size) : std::nullopt),
        [&decoder](QByteArrayView piece) { return decoder.feed(piece); });
    // The executor has said what went wrong (a box, or the status line).
    if (!answer)
        return false;
    const QString name = attachmentfilename(file.filename);
    if (answer->sinkStopped)
        staged.writeerror(name);
    const char *reason = nullptr;
    switch (decoder.finish()) {
    case AttachmentRead::Written:
        // An empty file is no file to open or save.
        if (staged.size() > 0)
            return true;
        reason = EmptyFileText;
        break;
    case AttachmentRead::NoContent:
        reason = NoContentText;
        break;
    case AttachmentRead::NotJson:
        // Also a body cut short: without a length announced, the end of the connection looks
        // like the end of the answer.
        reason = BrokenAnswerText;
        break;
    case AttachmentRead::WriteFailed:
        staged.writeerror(name);
    }
    if (why)
        *why = QString::fromUtf8(DownloadFailedText).arg(name, QString::fromUtf8(reason));
    return false;
}

QByteArray Tfm_msglist::download_att(int mbox_idx, const QString &messageid,
                                     const QString &attachmentid)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    AttachmentDecoder decoder(buffer);
    // The size is not known here: room for a large file.
    const std::optional<HttpResponse> answer =
        getrequestraw(resourceAttachment(mailboxaddress(mbox_idx), messageid, attachmentid),
                      mbox_idx, attachmentLimits(std::nullopt),
                      [&decoder](QByteArrayView piece) { return decoder.feed(piece); });
    if (!answer)
        return {};
    const AttachmentRead read = decoder.finish();
    if (read == AttachmentRead::NotJson)
        memoAppend(rawAnswerText(*answer));
    return read == AttachmentRead::Written ? buffer.data() : QByteArray();
}

bool Tfm_msglist::fetchorthrow(const TMsgFileList &file, StagedFile &staged)
{
    QString why;
    if (fetchattachment(file, staged, &why))
        return true;
    // What the executor reported itself (a busy server, an error status) needs no second word.
    if (!why.isEmpty())
        throw TarnvelError(why);
    return false;
}

void Tfm_msglist::saveattachment(StagedFile &staged, const QString &name)
{
    SaveDialogOptions options;
    options.fileName = name;
    options.filter = QString::fromUtf8(SaveFilterText);
    options.promptOverwrite = true;
    const QString path = askSaveFileName(this, options);
    if (!path.isEmpty())
        staged.saveas(path);
}

void Tfm_msglist::ListView1DblClick()
{
    int i = ListView1->currentRow();
    if (i < 0 || !ListView1->item(i)->isSelected())
        i = ListView1->selectedRows().value(0, -1);
    if (i < 0 || i >= msgfiles.size())
        return;
    // A copy: nothing here may point into msgfiles while the answer is awaited.
    const TMsgFileList file = msgfiles.at(i);
    StagedFile staged(privatetempfolder());
    if (!fetchorthrow(file, staged))
        return;
    const QString name = attachmentfilename(file.filename);
    if (isdangerousfile(file.filename, staged.head(4))) {
        saveattachment(staged, name);
        return;
    }
    const QString path = staged.publish(name);
    if (!openfile(path))
        throw TarnvelError(QString::fromUtf8(CannotOpenText).arg(path));
}

void Tfm_msglist::ListView1MouseDown(Qt::MouseButton Button, int Item)
{
    if (Button == Qt::RightButton && Item >= 0)
        popupatt = Item;
}

QStringList Tfm_msglist::ListView1StartDrag()
{
    const QVector<TMsgFileList> files = msgfiles;
    QList<int> rows;
    QStringList names;
    for (int row : ListView1->selectedRows()) {
        if (row < files.size()) {
            rows << row;
            names << attachmentfilename(files.at(row).filename);
        }
    }
    // Side by side in one folder, two attachments of one name must not become one file.
    names = distinctfilenames(names);
    const QString folder = privatetempfolder();
    QStringList paths;
    QStringList failures;
    for (int k = 0; k < rows.size(); ++k) {
        StagedFile staged(folder);
        QString why;
        if (fetchattachment(files.at(rows.at(k)), staged, &why))
            paths << staged.publish(names.at(k));
        else if (!why.isEmpty())
            failures << why;
    }
    // A box now would end the drag the user is making; the rest is dragged, and the status
    // line says what was left out.
    if (!failures.isEmpty())
        statusBar()->showMessage(failures.join(QLatin1Char(' ')));
    return paths;
}

void Tfm_msglist::Zapiszplik1Click()
{
    if (popupatt < 0 || popupatt >= msgfiles.size())
        return;
    const TMsgFileList file = msgfiles.at(popupatt);
    StagedFile staged(privatetempfolder());
    if (fetchorthrow(file, staged))
        saveattachment(staged, attachmentfilename(file.filename));
}
