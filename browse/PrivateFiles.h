#pragma once
// Where attachments are written for opening and dragging, and how. The temporary folder is
// shared by every user of the computer: a file at a predictable path there could be replaced
// by a link to somewhere else before we write it. So the files go into a folder of the user's
// own, and each file reaches its name only when it is complete. No widgets.

#include <QIODevice>
#include <QString>
#include <QTemporaryFile>

// $TEMP when it is set, otherwise the system's temporary folder.
QString tempfolder();

// The user's private folder under tempfolder(), created when missing with access for the
// owner alone. Raises TarnvelError when the name is taken by a link or anything but a folder,
// or by a folder of another user; a folder of ours that others may enter is closed first.
QString privatetempfolder();
// The same under a given folder for a given owner (a user id), for tests.
QString privatefolderunder(const QString &base, uint owner);

// Removes the files StagedFile::publish put in place in this run (attachments opened or
// dragged); called when the program ends.
void removepublishedfiles();
// Removes the plain files in folder last changed more than maxAgeSecs ago, left there by a run
// that did not end normally. Returns how many went.
int removestalefiles(const QString &folder, qint64 maxAgeSecs);

// An attachment on its way to disk: the bytes go into a temporary file in the target folder
// (readable and writable by the owner alone) that is removed unless it is published. Errors
// are raised as TarnvelError with the file system's message.
class StagedFile
{
public:
    explicit StagedFile(const QString &folder);
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    QIODevice &device() { return m_file; }
    qint64 size() const { return m_file.size(); }
    // The first bytes written.
    QByteArray head(int n);
    // Gives the file its name in the folder, replacing whatever is there under that name (a
    // planted link is replaced, never followed). The name must be a plain file name.
    QString publish(const QString &name);
    // Writes a copy to a path the user chose. The copy never gets the execute bit, even
    // where it replaces a file that had it.
    void saveas(const QString &path);
    // Raises the error of a write into device() that failed, naming the file as name (the
    // staged file's own name means nothing to the user). A full disk is called so.
    [[noreturn]] void writeerror(const QString &name = QString()) const;

private:
    QString m_folder;
    QTemporaryFile m_file;
};
