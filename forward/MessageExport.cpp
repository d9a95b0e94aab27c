/*
 * Turns a service answer for one message into the template fields and attachment records, then
 * writes those attachments into a new folder with a random name. Files get cleaned, distinct
 * names, and failure records what could not be had. saveattachments names files through
 * exportfilenames, whose list keeps the order of the records, so name i belongs to attachment i.
 * extractionerrortext reports a message by its sender, subject and receipt date.
 */
#include "forward/MessageExport.h"

#include "browse/PrivateFiles.h"
#include "service/Resources.h"
#include "service/ServiceError.h"
#include "service/WarsawTime.h"
#include "storage/fvar.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

namespace {

const char *const NoMessageText = "Nie udało się pobrać wiadomości.";
const char *const NoFolderText = "Nie można utworzyć folderu tymczasowego %1.";
const char *const MissingFilesText = "Nie udało się pobrać załączników: %1.";
const char *const ExtractionText =
    "Błąd ekstrakcji załączników\r\nOd: %1\r\nTemat: %2\r\nData wpływu: %3";

QJsonValue member(const QJsonValue &v, const char *name)
{
    return v.isObject() ? v.toObject().value(QLatin1String(name)) : QJsonValue();
}

// The Warsaw date of a service time; a time the service wrote wrongly leaves it empty, as a
// missing one does.
QString warsawdate(const QJsonValue &v)
{
    // utctowawa may raise ServiceError on a badly written time. Only the first ten characters of
    // its result are kept.
    try {
        return utctowawa(jsonText(v)).left(10);
    } catch (const ServiceError &) {
        return QString();
    }
}

} // namespace

TMsgemail exportfields(const QJsonValue &answer, const QString &mailboxName, int mbox_idx,
                       const QString &messageid, QVector<TMsgFileList> *attachments)
{
    TMsgemail mail;
    const QJsonArray array = answer.toArray();
    // An answer that is not an array, or an empty one, sets only failure. The attachments vector
    // is then left exactly as the caller passed it.
    if (!answer.isArray() || array.isEmpty()) {
        mail.failure = QString::fromUtf8(NoMessageText);
        return mail;
    }
    const QJsonValue message = array.first();
    const QJsonValue meta = member(message, "messageMetadata");
    mail.msgbody = jsonText(member(message, "textBody"));
    mail.from = jsonText(member(member(member(meta, "from"), "contributor"), "companyName"));
    mail.subject = jsonText(member(meta, "subject"));
    mail.dwplyw = warsawdate(member(meta, "timestamp"));
    mail.datador = warsawdate(member(meta, "receiptDate"));
    mail.skrzynka = mailboxName;
    // A null pointer skips the records. A missing or non-array list leaves the vector cleared
    // rather than holding an earlier message's entries.
    if (attachments) {
        attachments->clear();
        const QJsonValue list = member(message, "attachments");
        if (list.isArray())
            *attachments = attachmentrecords(list.toArray(), mbox_idx, messageid);
    }
    return mail;
}

QStringList exportfilenames(const QVector<TMsgFileList> &attachments)
{
    QStringList names;
    names.reserve(attachments.size());
    // safefilename gives the name the recipient sees; attachmentfilename only steps in for
    // what it leaves that no folder can hold.
    for (const TMsgFileList &a : attachments)
        names << attachmentfilename(safefilename(a.filename, QLatin1Char('_')));
    return distinctfilenames(names);
}

void saveattachments(TMsgemail &mail, const QVector<TMsgFileList> &attachments, const QString &base,
                     const AttachmentFetch &fetch)
{
    if (attachments.isEmpty())
        return;
    // mkdir fails rather than reuse a folder that already exists, so a clash of random names sets
    // failure and leaves tmpdir unset.
    const QString folder = QDir(base).filePath(randomletters(12));
    if (!QDir().mkdir(folder)) {
        mail.failure = QString::fromUtf8(NoFolderText).arg(QDir::toNativeSeparators(folder));
        return;
    }
    mail.tmpdir = folder;
    const QStringList names = exportfilenames(attachments);
    QStringList missing;
    for (int i = 0; i < attachments.size(); ++i) {
        // A fetch that reports success but writes zero bytes is counted as missing, so an empty
        // attachment is never taken as whole.
        StagedFile staged(folder);
        if (fetch(attachments.at(i), staged) && staged.size() > 0) {
            staged.publish(names.at(i));
            mail.files << names.at(i);
        } else {
            missing << names.at(i);
        }
    }
    if (!missing.isEmpty())
        mail.failure = QString::fromUtf8(MissingFilesText).arg(missing.join(QStringLiteral(", ")));
}

QString extractionerrortext(const TMsgemail &mail)
{
    return QString::fromUtf8(ExtractionText).arg(mail.from, mail.subject, mail.dwplyw);
}
