/*
 * Address-book dialog over the contacts stored in the database behind f1->FDConnection1. refreshsg
 * reloads the grid from listcontacts after every change; each row keeps the contact's id in a
 * third, hidden column. "Nowy" and "Edytuj" open the edit panel and set editmode, which decides
 * whether the save adds or updates a contact. In pick mode (m_mode 1 or 2, set through setPickMode
 * before the dialog is shown), a double click or "Wybierz kontakt" appends the selected contact to
 * m_picked through appendpick and closes the dialog.
 */
#include "forward/contacts.h"

#include "forward/RecipientRules.h"
#include "storage/Contacts.h"
#include "storage/Tf1.h"
#include "storage/fvar.h"
#include "uikit/GuardedAction.h"
#include "uikit/Icons.h"
#include "uikit/MojDBox.h"
#include "uikit/ScreenPlacement.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("Książka adresowa");
constexpr int kRowHeight = 24;
constexpr int kMinHeight = 400;

} // namespace

Tfm_contacts::Tfm_contacts(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(kCaption);

    // Three columns: name, e-mail and the contact id. FormShow hides the id column.
    sg1 = new QTableWidget(1, 3);
    sg1->setAccessibleName(QStringLiteral("Kontakty"));
    sg1->setTabKeyNavigation(false); // Tab goes on to the buttons; the arrows move in the grid
    sg1->setSelectionBehavior(QAbstractItemView::SelectRows);
    sg1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid never edits in place; all changes go through the edit panel.
    sg1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sg1->verticalHeader()->hide();
    sg1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    sg1->verticalHeader()->setDefaultSectionSize(kRowHeight);
    sg1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);

    BitBtn3 = new QPushButton(QStringLiteral("&Nowy"));
    BitBtn5 = new QPushButton(QStringLiteral("&Edytuj"));
    BitBtn4 = new QPushButton(QStringLiteral("&Usuń"));
    BitBtn6 = new QPushButton(QStringLiteral("&Wybierz kontakt"));
    auto *buttons = new QHBoxLayout;
    // autoDefault is off so that Enter typed in the dialog does not press whichever of these
    // buttons last had focus.
    for (QPushButton *b : {BitBtn3, BitBtn5, BitBtn4}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    BitBtn6->setAutoDefault(false);
    buttons->addWidget(BitBtn6);

    Panel1 = new QWidget;
    Panel1->setAccessibleName(QStringLiteral("Edycja kontaktu"));
    led1 = new QLineEdit;
    led1->setAccessibleName(QStringLiteral("Nazwa"));
    led2 = new QLineEdit;
    led2->setAccessibleName(QStringLiteral("e-mail"));
    auto *nameLabel = new QLabel(QStringLiteral("Na&zwa:"));
    nameLabel->setBuddy(led1);
    auto *emailLabel = new QLabel(QStringLiteral("e-&mail:"));
    emailLabel->setBuddy(led2);
    BitBtn2 = new QPushButton(QStringLiteral("&Anuluj"));
    BitBtn1 = new QPushButton(QStringLiteral("Zapi&sz"));
    BitBtn2->setAutoDefault(false);
    BitBtn1->setAutoDefault(false);
    auto *fields = new QFormLayout;
    fields->addRow(nameLabel, led1);
    fields->addRow(emailLabel, led2);
    auto *editButtons = new QHBoxLayout;
    editButtons->addStretch();
    editButtons->addWidget(BitBtn2);
    editButtons->addWidget(BitBtn1);
    auto *panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addLayout(fields);
    panelLayout->addLayout(editButtons);
    Panel1->hide();

    auto *top = new QVBoxLayout(this);
    top->addWidget(sg1, 1);
    top->addLayout(buttons);
    top->addWidget(Panel1);
    setTabOrder(sg1, BitBtn3);
    resize(520, 450);

    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, guarded([this] { BitBtn2Click(); }));
    connect(BitBtn3, &QPushButton::clicked, this, guarded([this] { BitBtn3Click(); }));
    connect(BitBtn4, &QPushButton::clicked, this, guarded([this] { BitBtn4Click(); }));
    connect(BitBtn5, &QPushButton::clicked, this, guarded([this] { BitBtn5Click(); }));
    connect(BitBtn6, &QPushButton::clicked, this, guarded([this] { BitBtn6Click(); }));
    // Makes the clicked row current first, because sg1DblClick and everything after it read the
    // row through cell().
    connect(sg1, &QTableWidget::cellDoubleClicked, this, guarded([this](int row, int) {
                sg1->setCurrentCell(row, 0);
                sg1DblClick();
            }));

    // FormCreate
    centreOnScreen(this, ScreenArea::WorkArea);
}

void Tfm_contacts::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show made by the program reloads the grid; a show made by the window system, such as
    // restoring a minimised window, does not.
    if (!event->spontaneous())
        FormShow();
}

// Esc abandons an edit in progress; with no edit open it closes the book as any dialog does.
void Tfm_contacts::keyPressEvent(QKeyEvent *event)
{
    // Only plain Esc is intercepted, and only while the edit panel is open.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        Panel1->isVisible()) {
        BitBtn2Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Tfm_contacts::FormShow()
{
    // The width is frozen at whatever it is on the first show; only the height can change, and
    // never below kMinHeight.
    setFixedWidth(width());
    setMinimumHeight(kMinHeight);
    sg1->setHorizontalHeaderLabels({QStringLiteral("Nazwa"), QStringLiteral("Email"), QString()});
    sg1->setColumnHidden(2, true);
    refreshsg();
    // "Wybierz kontakt" appears only in pick mode.
    BitBtn6->setVisible(m_mode != 0);
}

void Tfm_contacts::refreshsg()
{
    // Any open edit is dropped by each reload.
    Panel1->hide();
    const QVector<Contact> contacts = listcontacts(f1->FDConnection1);
    const int previous = sg1->currentRow();
    // An empty book still gets one blank row, so the grid always has a current row. Its id cell is
    // empty, so selectedId fails and "Edytuj" and "Usuń" do nothing on it.
    const int rows = contacts.isEmpty() ? 1 : int(contacts.size());
    sg1->clearContents();
    sg1->setRowCount(rows);
    // Every cell gets an item, so the width loop below can call item() without a null check.
    for (int k = 0; k < rows; ++k)
        for (int c = 0; c < 3; ++c)
            sg1->setItem(k, c, new QTableWidgetItem);
    for (int k = 0; k < contacts.size(); ++k) {
        sg1->item(k, 0)->setText(contacts.at(k).name);
        sg1->item(k, 1)->setText(contacts.at(k).email);
        sg1->item(k, 2)->setText(QString::number(contacts.at(k).id));
    }
    // The same row position is kept and clamped to the new count. For example, row 5 with three
    // contacts left becomes row 2, and no current row (-1) becomes row 0.
    sg1->setCurrentCell(qBound(0, previous, rows - 1), 0);

    const QFontMetrics fm(sg1->font());
    for (int c = 0; c < 2; ++c) {
        int widest = fm.horizontalAdvance(
            sg1->horizontalHeaderItem(c) ? sg1->horizontalHeaderItem(c)->text() : QString());
        for (int k = 0; k < rows; ++k)
            widest = qMax(widest, fm.horizontalAdvance(sg1->item(k, c)->text()));
        // Each visible column is as wide as its widest header or cell text plus 16 px, and never
        // narrower than 10 px.
        sg1->setColumnWidth(c, qMax(10, widest + 16));
    }
}

QString Tfm_contacts::cell(int column) const
{
    const QTableWidgetItem *item = sg1->item(sg1->currentRow(), column);
    // With no current row the item is null, so an empty string comes back.
    return item ? item->text() : QString();
}

bool Tfm_contacts::selectedId(qint64 *id) const
{
    // Parsing fails on an empty cell, as on the blank row of an empty book, and then false is
    // returned.
    bool ok = false;
    *id = cell(2).toLongLong(&ok);
    return ok;
}

void Tfm_contacts::BitBtn3Click()
{
    editmode = 1;
    led1->clear();
    led2->clear();
    Panel1->show();
    // Both "Nowy" and "Edytuj" set the save button's label, because the same panel serves adding
    // and editing.
    BitBtn1->setText(QStringLiteral("&Dodaj"));
    led1->setFocus();
}

void Tfm_contacts::BitBtn5Click()
{
    qint64 id = 0;
    if (!selectedId(&id))
        return;
    editmode = 2;
    m_editId = id;
    led1->setText(cell(0));
    led2->setText(cell(1));
    Panel1->show();
    BitBtn1->setText(QStringLiteral("Zapi&sz"));
    led1->setFocus();
}

void Tfm_contacts::BitBtn2Click()
{
    led1->clear();
    led2->clear();
    Panel1->hide();
    editmode = 0;
    sg1->setFocus();
}

void Tfm_contacts::BitBtn1Click()
{
    // The normalised name is written back into the field before the e-mail check, so the user sees
    // it even when the address is rejected.
    led1->setText(quotedisplayname(led1->text()));
    if (!isvalidemail(led2->text())) {
        MojDBox(QStringLiteral("Błędny adres email"), QStringLiteral("Błąd"), mtError, mbOK, mbOK);
        led2->setFocus();
        return;
    }
    // With no edit in progress (editmode 0), nothing is stored and the grid is not reloaded.
    if (editmode == 1)
        addcontact(f1->FDConnection1, led1->text(), led2->text());
    else if (editmode == 2)
        updatecontact(f1->FDConnection1, m_editId, led1->text(), led2->text());
    else
        return;
    // The reload also hides the edit panel, ending the edit.
    refreshsg();
    sg1->setFocus();
}

void Tfm_contacts::BitBtn4Click()
{
    qint64 id = 0;
    if (!selectedId(&id))
        return;
    const QString question = QStringLiteral("Czy na pewno chcesz usunąć poniższy email?\r\n\r\n") +
                             cell(0) + QStringLiteral("\r\n") + cell(1);
    // "No" is the default button, so pressing Enter on the question keeps the contact.
    if (MojDBox(question, QStringLiteral("Potwierdzenie"), mtConfirmation, mbYes | mbNo, mbNo) !=
        mrYes)
        return;
    deletecontact(f1->FDConnection1, id);
    refreshsg();
}

void Tfm_contacts::BitBtn6Click()
{
    addcontacttovar();
}

void Tfm_contacts::sg1DblClick()
{
    // In management mode a double click opens the contact for editing; in pick mode it picks the
    // contact.
    if (m_mode == 0)
        BitBtn5Click();
    else
        addcontacttovar();
}

void Tfm_contacts::addcontacttovar()
{
    // In mode 0 nothing is picked and the dialog only closes.
    if (m_mode > 0)
        m_picked = appendpick(m_picked, cell(0), cell(1));
    close();
}

void Tfm_contacts::setPickMode(int mode, const QString &picked)
{
    // Must be called before the dialog is shown, because FormShow reads m_mode to decide whether
    // the pick button is visible.
    m_mode = mode;
    m_picked = picked;
}
