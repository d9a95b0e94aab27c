/*
 * Shows the given folder names in a one-column table and records the one picked. The constructor
 * fills the rows and makes the first one current. It routes double clicks, and Enter through
 * eventFilter, to sg1DblClick, which stores the row's text and accepts. fitToNames fixes the size
 * before centring.
 */
#include "folders/Tfm_folders_lst.h"

#include "folders/MoveRules.h"
#include "uikit/GuardedAction.h"
#include "uikit/ScreenPlacement.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
const char *const ChooserCaption = "Wybierz folder docelowy...";
const char *const ListName = "Foldery docelowe";
constexpr int kColumnInset = 4;
} // namespace

Tfm_folders_lst::Tfm_folders_lst(const QStringList &names, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QString::fromUtf8(ChooserCaption));
    // A fixed border with the close box only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    // One row per name, in the given order, so a row number is an index into names.
    sg1 = new QTableWidget(int(names.size()), 1, this);
    sg1->setObjectName(QStringLiteral("sg1"));
    sg1->setAccessibleName(QString::fromUtf8(ListName));
    sg1->horizontalHeader()->hide();
    sg1->verticalHeader()->hide();
    sg1->setSelectionBehavior(QAbstractItemView::SelectRows);
    sg1->setSelectionMode(QAbstractItemView::SingleSelection);
    sg1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sg1->setTabKeyNavigation(false);
    sg1->setWordWrap(false);
    for (int r = 0; r < names.size(); ++r)
        sg1->setItem(r, 0, new QTableWidgetItem(names.at(r)));
    // The first row starts current, so Enter chooses it without a click; an empty list has no
    // current row.
    if (sg1->rowCount() > 0)
        sg1->setCurrentCell(0, 0);
    sg1->installEventFilter(this);
    connect(sg1, &QTableWidget::cellDoubleClicked, this,
            guarded([this](int row, int) { sg1DblClick(row); }));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sg1);
    fitToNames();
    centreOnScreen(this, ScreenArea::WorkArea);
}

void Tfm_folders_lst::fitToNames()
{
    int widest = 0;
    int rowsHeight = 0;
    for (int r = 0; r < sg1->rowCount(); ++r) {
        widest = std::max(widest, sg1->fontMetrics().horizontalAdvance(sg1->item(r, 0)->text()));
        rowsHeight += sg1->rowHeight(r);
    }
    QSize size = chooserClientSize(widest, rowsHeight);
    // A mailbox with very many folders still gets a dialog that fits; its list scrolls.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    setFixedSize(size);
    // The column fills the client width inside both frame sides, less the inset; a 324-wide dialog
    // with a 1-pixel frame gives 318.
    sg1->setColumnWidth(0, size.width() - 2 * sg1->frameWidth() - kColumnInset);
}

void Tfm_folders_lst::sg1DblClick(int row)
{
    // currentRow() is -1 when the list is empty, so Enter then does nothing.
    if (row < 0 || row >= sg1->rowCount())
        return;
    m_chosen = sg1->item(row, 0)->text();
    accept();
}

bool Tfm_folders_lst::eventFilter(QObject *watched, QEvent *event)
{
    // Enter chooses as the double click does; the dialog has no button it could go to.
    if (watched == sg1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            sg1DblClick(sg1->currentRow());
            // Returning true keeps the key from reaching the table's own handling.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
