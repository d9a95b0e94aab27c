#pragma once
// The attachments of the message shown, and the rules for the files made of them: which
// names are safe to write, which files must never be opened, how a caption is shortened.
// No widgets.

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QVector>

struct TMsgFileList
{
    QString attachmentId;
    int mbox_idx = -1;
    QString messageid;
    QString filename; // as the sender gave it; see attachmentfilename before writing it
    QString contentType;
    qint64 size = 0;
    QString tmpdirectory; // kept with the record; nothing fills it
};

// One record per element of a message's attachments array, each member read on its own.
QVector<TMsgFileList> attachmentrecords(const QJsonArray &ja_att, int mbox_idx,
                                        const QString &messageid);

// True when the name's extension (from its last dot, in lower case) is that of a program, a
// script, a macro document, a library or driver, an archive or a disk image, or of a file the
// desktop runs as a program (desktop entries, AppImages, installers and packages).
bool isdanger(const QString &FileName);
// True when the bytes start as a program does (ELF, a #! script, a Windows executable).
bool startslikeprogram(const QByteArray &head);
// Never to be opened by the program: a dangerous name as sent or as written, or program bytes
// under any name.
bool isdangerousfile(const QString &filename, const QByteArray &head);

// The name itself when it has at most MaxLength characters, otherwise at most MaxLength
// characters: its start, "…" and its end with the whole last extension (unless that extension
// alone leaves no room for the start). Never cuts a character in half.
QString ShortenFileName(const QString &FileName, int MaxLength);

// The name as the sender gave it, with only its invisible characters shown as '_' (a direction
// override could otherwise show "fakturaexe.pdf" for a program).
QString visiblefilename(const QString &filename);

// A name from outside made fit to be written inside one folder: never a path (separators and
// ".." go), no control or invisible formatting characters (which could disguise the real
// extension), no blanks or dots at the end, no device name of Windows, at most 255 bytes in
// UTF-8 with the extension kept; never empty.
QString attachmentfilename(const QString &filename);

// The names with " (2)", " (3)"... before the extension where a name (compared without regard
// to case, as many drop targets compare them) was already taken, so that files written side
// by side do not replace each other.
QStringList distinctfilenames(const QStringList &names);
