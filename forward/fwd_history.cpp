#include "forward/fwd_history.h"

#include "uikit/GuardedAction.h"
#include "uikit/ScreenPlacement.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("Historia przekierowań");
const QString kSubjectLabel = QStringLiteral("Temat wiadomości:");
const QString kSenderLabel = QStringLiteral("Nadawca wiadomości:");
const QStringList kTitles{QStringLiteral("Nr"), QStringLiteral("Czas przekierowania"),
                          QStringLiteral("Nadawca emaila"), QStringLiteral("Odbiorca emaila"),
                          QStringLiteral("Status")};

// The edits start where the labels end; together with the right margin this is what the
// edits leave of the client width.
constexpr int kLabelLeft = 8;
constexpr int kEditLeft = 178;
constexpr int kEditsMargin = 186;
constexpr int kPanelHeight = 64;
constexpr int kCellPadding = 8;
constexpr int kMinColumnWidth = 10;

QLineEdit *readOnlyField(QWidget *parent, const QString &name, const QColor &grey)
{
    auto *edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    // Tab skips it; a click still focuses it, so the text can be selected and copied.
    edit->setFocusPolicy(Qt::ClickFocus);
    edit->setAccessibleName(name);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, grey);
    edit->setPalette(palette);
    return edit;
}

} // namespace

Tfm_fwd_history::Tfm_fwd_history(QWidget *parent) : QDialog(parent)
{
    const QColor grey = palette().color(QPalette::Window);
    Panel1 = new QWidget;
    Label1 = new QLabel(kSubjectLabel, Panel1);
    Label2 = new QLabel(kSenderLabel, Panel1);
    ed_subj = readOnlyField(Panel1, QString(kSubjectLabel).chopped(1), grey);
    ed_from = readOnlyField(Panel1, QString(kSenderLabel).chopped(1), grey);
    // The labels name the fields for assistive technology as well.
    Label1->setBuddy(ed_subj);
    Label2->setBuddy(ed_from);
    const int rowHeight = ed_subj->sizeHint().height();
    ed_subj->setGeometry(kEditLeft, 6, 100, rowHeight);
    ed_from->setGeometry(kEditLeft, 6 + rowHeight + 6, 100, rowHeight);
    Label1->setGeometry(kLabelLeft, ed_subj->y(), kEditLeft - kLabelLeft - 6, rowHeight);
    Label2->setGeometry(kLabelLeft, ed_from->y(), kEditLeft - kLabelLeft - 6, rowHeight);
    Panel1->setFixedHeight(qMax(kPanelHeight, ed_from->geometry().bottom() + 7));

    sg1 = new QTableWidget(1, int(kTitles.size()));
    sg1->setAccessibleName(QStringLiteral("Przekierowania"));
    sg1->setTabKeyNavigation(false); // the arrows move in the grid; Tab leaves it
    sg1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sg1->setSelectionBehavior(QAbstractItemView::SelectItems);
    sg1->setSelectionMode(QAbstractItemView::ContiguousSelection);
    sg1->setShowGrid(true);
    sg1->setWordWrap(false);
    sg1->verticalHeader()->hide();
    sg1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    sg1->horizontalHeader()->setMinimumSectionSize(kMinColumnWidth);
    sg1->horizontalHeader()->setHighlightSections(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(sg1, 1);
    resize(760, 320);

    connect(this, &QDialog::finished, this, guarded([this] { FormClose(); }));
    FormCreate();
}

void Tfm_fwd_history::FormCreate()
{
    centreOnScreen(this, ScreenArea::WorkArea);
}

void Tfm_fwd_history::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void Tfm_fwd_history::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

void Tfm_fwd_history::FormShow()
{
    setWindowTitle(kCaption);
    sg1->setHorizontalHeaderLabels(kTitles);
    ed_subj->setText(fwd_temat);
    ed_from->setText(fwd_from);
    ed_subj->setCursorPosition(0);
    ed_from->setCursorPosition(0);
    if (fwd_rec.isEmpty()) {
        // Not from inside the show: exec() has not started its loop yet.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        return;
    }

    sg1->clearContents();
    sg1->setRowCount(int(fwd_rec.size()));
    // The number column reads as part of the frame, like the title row: not selectable.
    const QBrush fixedBrush = palette().brush(QPalette::Button);
    for (int k = 0; k < fwd_rec.size(); ++k) {
        const Tfwd_rec &r = fwd_rec.at(k);
        auto *number = new QTableWidgetItem(QString::number(r.id));
        number->setFlags(Qt::ItemIsEnabled);
        number->setBackground(fixedBrush);
        sg1->setItem(k, 0, number);
        const QString cells[] = {r.log_dt, r.from_e, r.to_e, r.send_res};
        for (int c = 0; c < 4; ++c)
            sg1->setItem(k, c + 1, new QTableWidgetItem(cells[c]));
    }

    const QFontMetrics cellMetrics = sg1->fontMetrics();
    const QFontMetrics titleMetrics = sg1->horizontalHeader()->fontMetrics();
    for (int c = 0; c < sg1->columnCount(); ++c) {
        int widest = titleMetrics.horizontalAdvance(kTitles.at(c));
        for (int k = 0; k < sg1->rowCount(); ++k)
            widest = qMax(widest, cellMetrics.horizontalAdvance(sg1->item(k, c)->text()));
        sg1->setColumnWidth(c, qMax(kMinColumnWidth, widest + kCellPadding));
    }
    // Wide enough for every column where the screen allows, so that the status, the last
    // column, is seen without scrolling.
    // What the dialog spends beside the grid's cells: frames, the row header, and room for
    // the vertical scroll bar, which many attempts bring.
    if (layout())
        layout()->activate();
    int needed = width() - sg1->viewport()->width();
    if (!sg1->verticalScrollBar()->isVisible())
        needed += sg1->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < sg1->columnCount(); ++c)
        needed += sg1->columnWidth(c);
    if (needed > width()) {
        const QScreen *screen = this->screen();
        const int limit = screen ? screen->availableGeometry().width() * 9 / 10 : needed;
        resize(qMax(width(), qMin(needed, limit)), height());
        FormCreate();
    }
    sg1->setCurrentCell(0, 1);
    sg1->setFocus();
}

void Tfm_fwd_history::FormResize()
{
    const int width = qMax(0, this->width() - kEditsMargin);
    ed_subj->resize(width, ed_subj->height());
    ed_from->resize(width, ed_from->height());
}

void Tfm_fwd_history::FormClose()
{
    fwd_rec.clear();
    fwd_temat.clear();
    fwd_from.clear();
}

bool showfwdhistory(QWidget *owner, SqlDb &db, const QString &msg_id, const QString &subj_edo,
                    const QString &from_edo)
{
    QVector<Tfwd_rec> history = forwardhistory(db, msg_id);
    if (history.isEmpty())
        return false;
    Tfm_fwd_history dialog(owner);
    dialog.fwd_rec = std::move(history);
    dialog.fwd_temat = subj_edo;
    dialog.fwd_from = from_edo;
    dialog.exec();
    return true;
}
