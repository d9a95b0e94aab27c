#pragma once
// The address book's and the recipients dialog's rules, kept free of widgets.

#include <QString>

// The address text with a picked contact appended: ", " + name + " <" + address + ">", where
// address is the bare address of the book's email (which may hold a name of its own) and the
// name is quoted when the list would otherwise misread it. An email that cannot be read is
// appended as it stands, for the dialog's check to refuse. The separator goes in even when
// the text is empty; trimpicked() removes it afterwards.
QString appendpick(const QString &pick, const QString &name, const QString &email);

// The text with every leading and trailing ";", blank and "," removed; inner ones stay.
QString trimpicked(const QString &text);

// Which field the first failing check of the recipients names, with its message.
enum class RecipientField { None, To, Cc };
struct RecipientsCheck
{
    RecipientField field = RecipientField::None;
    QString message;
};

// The checks of "Wyślij", in their order; field None when both lists may be sent to.
RecipientsCheck checkrecipients(const QString &to, const QString &cc);
