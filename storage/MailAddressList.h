#pragma once
// The one reading of e-mail addresses as users type them, shared by the address book, the
// recipients dialog, the mailbox editor's default recipients and the sender: what a check
// accepts is exactly what the sender then delivers to.
//
// A list is items separated by commas; a comma inside a double-quoted name separates nothing.
// An item is a bare address, or a display name followed by the address in angle brackets:
//   jan@example.pl
//   Jan Kowalski <jan@example.pl>
//   "Kowalski, Jan" <jan@example.pl>     (quoted: commas, quotes escaped by a backslash)
//   <jan@example.pl>
// Blanks around an item and right after "<" are dropped. An address is ASCII word characters,
// dots and hyphens, one "@", and a domain ending in a dot and two or more word characters.
// Refused: empty items (",," or a final comma), a semicolon between addresses, angle brackets
// that do not close or nest, anything after ">", an unquoted name holding "@", ";", '"' or a
// line break (a forgotten comma would otherwise turn an address into a name and drop it).

#include <QList>
#include <QString>

#include <optional>

struct MailAddress
{
    QString name;    // display name without its quotes; may be empty
    QString address; // what goes into RCPT TO
};

// One item; nothing when it cannot be read whole.
std::optional<MailAddress> parsemailbox(const QString &item);

// A whole list; the empty text is the empty list. Nothing when any item cannot be read.
std::optional<QList<MailAddress>> parseaddresslist(const QString &text);

// name + " <" + address + ">" as the list reads back: the name as it stands when it reads
// back unchanged, otherwise in double quotes with its quotes and backslashes escaped.
QString formatmailbox(const QString &name, const QString &address);
