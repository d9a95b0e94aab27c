/*
 * Builds the recipients dialog and records the one decision the workflow waits for. Each button
 * reaches its handler through guarded(). The book buttons open the single Tfm_contacts, created
 * with the dialog and owned by it, and replace the field's text with the trimmed pick. The clear
 * buttons empty a field, and "Wyślij" checks both lists before deciding Send. Every close passes
 * through done(), which decides Closed, and decide() keeps only the first decision, so a close
 * after Send leaves Send in place.
 */
#include "forward/sendmail.h"

#include "forward/RecipientRules.h"
#include "forward/contacts.h"
#include "storage/fvar.h"
#include "uikit/GuardedAction.h"
#include "uikit/Icons.h"
#include "uikit/MojDBox.h"
#include "uikit/ScreenPlacement.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QPushButton *imageButton(const QIcon &icon, const QString &name)
{
    auto *b = new QPushButton;
    b->setIcon(icon);
    b->setIconSize(QSize(24, 24));
    b->setAccessibleName(name);
    b->setToolTip(name);
    // Not auto-default, so focusing an icon button never takes Enter away from "Wyślij", the
    // dialog's default button.
    b->setAutoDefault(false);
    return b;
}

} // namespace

Tfm_sendmail::Tfm_sendmail(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fm_sendmail"));
    const QIcon bookIcon = toolIcon(ToolIcon::Contacts);
    const QIcon clearIcon = style()->standardIcon(QStyle::SP_LineEditClearButton);

    Label1 = new QLabel(QStringLiteral("&Odbiorcy:"));
    emailtoedit = new QLineEdit;
    emailtoedit->setAccessibleName(QStringLiteral("Odbiorcy"));
    // The '&' in the label text lets its mnemonic move focus straight to the buddy edit; Label2
    // does the same for Cc.
    Label1->setBuddy(emailtoedit);
    BitBtn1 = imageButton(bookIcon, QStringLiteral("Odbiorcy z książki adresowej"));
    BitBtn3 = imageButton(clearIcon, QStringLiteral("Wyczyść pole Odbiorcy"));
    Label2 = new QLabel(QStringLiteral("&Kopia do:"));
    cctoedit = new QLineEdit;
    cctoedit->setAccessibleName(QStringLiteral("Kopia do"));
    Label2->setBuddy(cctoedit);
    BitBtn2 = imageButton(bookIcon, QStringLiteral("Kopia do z książki adresowej"));
    BitBtn4 = imageButton(clearIcon, QStringLiteral("Wyczyść pole Kopia do"));
    BitBtn5 = new QPushButton(toolIcon(ToolIcon::Forward), QStringLiteral("Wyś&lij"));
    BitBtn5->setIconSize(QSize(24, 24));
    BitBtn5->setDefault(true);
    StatusBar1 = new QStatusBar;
    StatusBar1->setSizeGripEnabled(false);
    StatusPanel = new QLabel;
    StatusPanel->setAccessibleName(QStringLiteral("Stan wysyłania"));
    StatusBar1->addWidget(StatusPanel, 1);

    auto *grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(emailtoedit, 0, 1);
    grid->addWidget(BitBtn1, 0, 2);
    grid->addWidget(BitBtn3, 0, 3);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(cctoedit, 1, 1);
    grid->addWidget(BitBtn2, 1, 2);
    grid->addWidget(BitBtn4, 1, 3);
    grid->setColumnMinimumWidth(1, 380);
    auto *sendRow = new QHBoxLayout;
    sendRow->addStretch();
    sendRow->addWidget(BitBtn5);
    auto *top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(sendRow);
    top->addWidget(StatusBar1);
    top->setSizeConstraint(QLayout::SetFixedSize);

    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, guarded([this] { BitBtn2Click(); }));
    connect(BitBtn3, &QPushButton::clicked, this, guarded([this] { BitBtn3Click(); }));
    connect(BitBtn4, &QPushButton::clicked, this, guarded([this] { BitBtn4Click(); }));
    connect(BitBtn5, &QPushButton::clicked, this, guarded([this] { BitBtn5Click(); }));

    // FormCreate
    contacts = new Tfm_contacts(this);
}

void Tfm_sendmail::loaddefaults(int mboxIdx)
{
    // An index outside skrzynki leaves both fields as they are.
    if (mboxIdx < 0 || mboxIdx >= skrzynki.size())
        return;
    emailtoedit->setText(skrzynki.at(mboxIdx).def_toemail);
    cctoedit->setText(skrzynki.at(mboxIdx).def_ccemail);
}

void Tfm_sendmail::setstatus(const QString &text)
{
    StatusPanel->setText(text);
}

void Tfm_sendmail::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Shows that come from the window system, such as a restore after minimising, do not rerun
    // FormShow.
    if (event->spontaneous())
        return;
    // Centred here, once: only now has the layout given the dialog its size. Centred at
    // creation, its default size would put it off to one side and towards the top.
    if (!m_placed) {
        m_placed = true;
        centreOnScreen(this, ScreenArea::WorkArea);
    }
    FormShow();
}

void Tfm_sendmail::FormShow()
{
    setWindowTitle(QStringLiteral("Tarnvel - wysyłanie wiadomości..."));
}

void Tfm_sendmail::pick(int mode, QLineEdit *edit)
{
    // Mode 1 picks for To and 2 for Cc, and the field's current text goes to the book with it.
    // exec() blocks until the book closes, then the trimmed pick replaces the whole field.
    contacts->setPickMode(mode, edit->text());
    contacts->exec();
    edit->setText(trimpicked(contacts->picked()));
    edit->setFocus();
}

void Tfm_sendmail::BitBtn1Click()
{
    pick(1, emailtoedit);
}

void Tfm_sendmail::BitBtn2Click()
{
    pick(2, cctoedit);
}

void Tfm_sendmail::BitBtn3Click()
{
    emailtoedit->clear();
}

void Tfm_sendmail::BitBtn4Click()
{
    cctoedit->clear();
}

void Tfm_sendmail::BitBtn5Click()
{
    const RecipientsCheck check = checkrecipients(emailtoedit->text(), cctoedit->text());
    // Any field other than None is a failed check. The message is shown and focus goes to To when
    // the fault is there, otherwise to Cc. The decision stays Waiting, so the user can correct the
    // list and send again.
    if (check.field != RecipientField::None) {
        MojDBox(check.message, QStringLiteral("Błąd"), mtError, mbOK, mbOK);
        (check.field == RecipientField::To ? emailtoedit : cctoedit)->setFocus();
        return;
    }
    decide(Decision::Send);
}

// Every way of closing (the close box, Esc, the workflow's close) ends up here.
void Tfm_sendmail::done(int result)
{
    // FormClose runs before the base class hides the dialog, so a close with no decision yet is
    // reported as Closed; after Send, decide() ignores it.
    FormClose();
    QDialog::done(result);
}

void Tfm_sendmail::FormClose()
{
    decide(Decision::Closed);
}

void Tfm_sendmail::decide(Decision decision)
{
    // Only the first decision counts, so decided() is emitted at most once per dialog.
    if (m_decision != Decision::Waiting)
        return;
    m_decision = decision;
    Q_EMIT decided();
}
