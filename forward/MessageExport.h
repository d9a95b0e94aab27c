#pragma once
// A received message made ready for forwarding: the facts the templates use, and its
// attachments as files in a folder of their own. No widgets: the requests are the caller's.

#include "browse/AttachmentFiles.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class StagedFile;

// One message chosen for forwarding.
struct TMsgforsend
{
    QString messageid;
    int mbox_idx = -1;
};

// One message as exported, and later the e-mail made of it.
struct TMsgemail
{
    QString msgbody;
    QString from;
    QString sendto;
    QString cc;
    QString subject;
    QString dwplyw;
    QString datador;
    QString skrzynka;
    QString tmpdir;
    QStringList files;
    // Why the message cannot be forwarded whole; empty when it can. Such a message is never
    // sent: an official letter must not reach its recipient empty or without its attachments.
    QString failure;
};

// The template facts of a full-message answer, and its attachment entries (for mailbox
// mbox_idx and the message). When the answer holds no message, the record's failure says so
// and nothing else is set.
TMsgemail exportfields(const QJsonValue &answer, const QString &mailboxName, int mbox_idx,
                       const QString &messageid, QVector<TMsgFileList> *attachments);

// Fetches one attachment into the staged file; true when the whole file was written. Raises
// TarnvelError when the file cannot be written.
using AttachmentFetch = std::function<bool(const TMsgFileList &, StagedFile &)>;

// Creates a new folder under base (twelve random letters) and writes every attachment into
// it, under its cleaned name, in the order of the list. Sets tmpdir as soon as the folder
// exists, so that the caller can always remove it; records in failure which attachments
// could not be had. A write error of the file system is raised as TarnvelError.
void saveattachments(TMsgemail &mail, const QVector<TMsgFileList> &attachments, const QString &base,
                     const AttachmentFetch &fetch);

// The names the attachments are written under: cleaned as the templates' file names are
// everywhere, and distinct, so that two attachments of one name both reach the recipient.
QStringList exportfilenames(const QVector<TMsgFileList> &attachments);

// "Błąd ekstrakcji załączników\r\nOd: ...\r\nTemat: ...\r\nData wpływu: ...".
QString extractionerrortext(const TMsgemail &mail);
