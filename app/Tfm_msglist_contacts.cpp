// The address book from the tool bar: managing the contacts, beside the main window.

#include "app/Tfm_msglist.h"
#include "forward/contacts.h"

void Tfm_msglist::btn_contactsClick()
{
    auto *book = new Tfm_contacts(this);
    book->setAttribute(Qt::WA_DeleteOnClose);
    book->show();
}
