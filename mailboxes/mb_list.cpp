/*
 * A dialog that lists skrzynki in a read-only, single-row-selection table with a number, a hidden
 * column, the name and the address. Showing it calls loadconfig and fills the table. Edit and New
 * open TForm1 modally with indexno set, then refill the table. Delete asks for confirmation, then
 * removes, saves and refills. Handlers count rows from 1 (table row + 1), and rowShowsMailbox
 * accepts only rows whose address cell is not blank.
 */
#include "mailboxes/mb_list.h"

#include "mailboxes/keysmanager.h"
#include "storage/fvar.h"
#include "uikit/GuardedAction.h"
#include "uikit/MojDBox.h"
#include "uikit/ScreenPlacement.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("Tarnvel - lista skrzynek");
const QString kConfirmCaption = QStringLiteral("Potwierdzenie");
const QString kDeleteQuestion = QStringLiteral("Czy na pewno chcesz usunąć skrzynkę \"%1\"?");
constexpr int kColumns = 4;

} // namespace

Tfm_mblist1::Tfm_mblist1(QWidget *parent) : QDialog(parent)
{
    // Starts with one row. fillgrid sets the real count each time it runs.
    sg1 = new QTableWidget(1, kColumns);
    sg1->setAccessibleName(QStringLiteral("Lista skrzynek"));
    sg1->setTabKeyNavigation(false); // Tab goes on to the buttons; the arrows move in the grid
    sg1->setSelectionBehavior(QAbstractItemView::SelectRows);
    sg1->setSelectionMode(QAbstractItemView::SingleSelection);
    sg1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sg1->verticalHeader()->hide();
    sg1->setAlternatingRowColors(true);

    BitBtn1 = new QPushButton(QStringLiteral("&Edytuj"));
    BitBtn3 = new QPushButton(QStringLiteral("&Nowa skrzynka"));
    BitBtn4 = new QPushButton(QStringLiteral("&Usuń skrzynkę"));
    BitBtn2 = new QPushButton(QStringLiteral("&Zamknij"));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {BitBtn1, BitBtn3, BitBtn4}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    BitBtn2->setAutoDefault(false);
    buttons->addWidget(BitBtn2);

    auto *top = new QVBoxLayout(this);
    top->addWidget(sg1);
    top->addLayout(buttons);
    setMinimumSize(450, 200);
    setWindowTitle(kCaption);

    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
    connect(BitBtn3, &QPushButton::clicked, this, guarded([this] { BitBtn3Click(); }));
    connect(BitBtn4, &QPushButton::clicked, this, guarded([this] { BitBtn4Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, guarded([this] { BitBtn2Click(); }));
    connect(sg1, &QTableWidget::cellDoubleClicked, this,
            guarded([this](int row, int) { sg1DblClick(row + 1); }));
}

void Tfm_mblist1::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void Tfm_mblist1::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

void Tfm_mblist1::FormShow()
{
    setWindowTitle(kCaption);
    centreOnScreen(this, ScreenArea::Monitor);
    // Only the width is fixed at show; the height stays as the layout left it, at least the 200
    // pixel minimum.
    resize(650, height());
    sg1->setHorizontalHeaderLabels(
        {QString(), QString(), QStringLiteral("Nazwa"), QStringLiteral("Adres e-skrzynki")});
    resizegrid();
    loadconfig();
    fillgrid();
}

void Tfm_mblist1::FormResize()
{
    resizegrid();
}

void Tfm_mblist1::resizegrid()
{
    // Column 0 takes 50 pixels and 60 are held back; the rest is split between name and address. A
    // 650-pixel table gives (650 - 60) / 2 = 295 each.
    const int half = (sg1->width() - 60) / 2;
    sg1->setColumnWidth(0, 50);
    sg1->setColumnHidden(1, true);
    sg1->setColumnWidth(2, half);
    sg1->setColumnWidth(3, half);
}

void Tfm_mblist1::fillgrid()
{
    // Grid row r (from 1; row 0 is the header) shows mailbox r - 1; here the header is the
    // table's own, so table row k is grid row k + 1.
    const int previous = sg1->currentRow();
    // An empty list still shows one blank row; its empty address makes rowShowsMailbox refuse it.
    const int rows = skrzynki.isEmpty() ? 1 : int(skrzynki.size());
    sg1->clearContents();
    sg1->setRowCount(rows);
    for (int k = 0; k < rows; ++k)
        for (int c = 0; c < kColumns; ++c)
            sg1->setItem(k, c, new QTableWidgetItem);
    for (int i = 0; i < skrzynki.size(); ++i) {
        sg1->item(i, 0)->setText(QString::number(i + 1));
        sg1->item(i, 2)->setText(skrzynki.at(i).name);
        sg1->item(i, 3)->setText(skrzynki.at(i).address);
    }
    // The old selection is kept where possible. With no current row (-1) the first row is chosen.
    // After the last of 3 rows is deleted, row 2 clamps to the new last row, 1.
    sg1->setCurrentCell(qBound(0, previous, rows - 1), 2);
}

void Tfm_mblist1::showeditor(int index)
{
    // The editor lives on the stack and exec blocks, so it is gone before the caller refills the
    // table.
    TForm1 editor(this);
    editor.indexno = index;
    editor.exec();
}

static bool rowShowsMailbox(const QTableWidget *grid, int r)
{
    // r counts from 1: 0 means no current row, and r - 1 is the table row read.
    if (r <= 0 || r > grid->rowCount())
        return false;
    const QTableWidgetItem *address = grid->item(r - 1, 3);
    return address && !address->text().trimmed().isEmpty();
}

void Tfm_mblist1::BitBtn1Click()
{
    const int r = sg1->currentRow() + 1;
    if (!rowShowsMailbox(sg1, r))
        return;
    showeditor(r - 1);
    // The list is reloaded whether the editor saved or was cancelled.
    loadconfig();
    fillgrid();
}

void Tfm_mblist1::sg1DblClick(int row)
{
    if (!rowShowsMailbox(sg1, row))
        return;
    // The clicked row is made current, because BitBtn1Click reads the current row and not the one
    // passed in.
    sg1->setCurrentCell(row - 1, 2);
    BitBtn1Click();
}

void Tfm_mblist1::BitBtn3Click()
{
    showeditor(-1);
    // No reload here; the table shows skrzynki as the editor left it in memory.
    fillgrid();
}

void Tfm_mblist1::BitBtn4Click()
{
    const int r = sg1->currentRow() + 1;
    const QTableWidgetItem *nameItem = r > 0 ? sg1->item(r - 1, 2) : nullptr;
    const QString name = nameItem ? nameItem->text() : QString();
    // The question comes before the range check, so with no current row it names an empty mailbox
    // and then does nothing. The default answer is No.
    if (MojDBox(kDeleteQuestion.arg(name), kConfirmCaption, mtConfirmation, mbYes | mbNo, mbNo) !=
        mrYes)
        return;
    if (r - 1 < 0 || r - 1 >= skrzynki.size())
        return;
    // The entry is removed from memory, then saved, then the table is refilled in that order.
    deletemailbox(skrzynki, r - 1);
    savemailboxes();
    fillgrid();
}

void Tfm_mblist1::BitBtn2Click()
{
    // Closes the dialog; no data is saved here.
    close();
}
