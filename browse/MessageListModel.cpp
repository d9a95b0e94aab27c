/*
 * Wraps a MessageGrid as a Qt table model: model row i reads grid row i + 1, grid row 0 feeds the
 * horizontal header, and data() answers each role from the row's typed fields rather than from its
 * texts. Each mutator changes the grid first and then emits the signal that matches how far the
 * change reaches. Operations that may add, drop or reuse rows reset the model, and sort emits a
 * layout change. Cell and state changes emit dataChanged for one row or all of them, and
 * headerDataChanged when the title row may differ.
 */
#include "browse/MessageListModel.h"

#include "browse/TreeImages.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

// The title's check box: a header shows no check boxes of its own, so it gets a picture of
// one in the style's look.
QIcon headerCheckBox(bool checked)
{
    // A transparent 16×16 pixmap on which the application style draws its own check box indicator,
    // so the title's box looks like the row boxes.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QStyleOptionButton opt;
    opt.rect = QRect(0, 0, 16, 16);
    opt.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p);
    return QIcon(pm);
}

} // namespace

MessageListModel::MessageListModel(QObject *parent) : QAbstractTableModel(parent) {}

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: child indexes have no rows. The grid counts its title row, so after define()
    // the model shows a single empty row.
    return parent.isValid() ? 0 : m_grid.rowCount() - 1;
}

int MessageListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kMsgColumns;
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    // Indexes of another model, such as the column proxy the view uses, are refused rather than
    // read with the wrong column numbers.
    if (!index.isValid() || index.model() != this)
        return {};
    const MessageRow &r = m_grid.row(index.row() + 1);
    const int col = index.column();
    // An unknown state becomes an invalid QVariant, so OpenedRole and ForwardedRole can tell "not
    // said" apart from false.
    const auto state = [](const std::optional<bool> &s) { return s ? QVariant(*s) : QVariant(); };
    switch (role) {
    case Qt::DisplayRole:
        // These two columns are drawn as a picture and a check box; returning their text too would
        // print it beside them.
        if (col == colForwarded || col == colCheck)
            return {};
        return r.cell(col);
    case Qt::FontRole: {
        // Unopened messages stand out in every column.
        QFont f;
        // isOpened() is true only for a known "opened", so rows whose state is still unknown, and
        // empty rows, are bold as well.
        f.setBold(!r.isOpened());
        return f;
    }
    case Qt::DecorationRole:
        if (col != colForwarded || !r.holdsMessage())
            return {};
        // With the opened state unknown neither branch matches and the cell stays without an icon.
        if (r.isUnopened())
            return treeimage(14);
        if (r.isOpened())
            return treeimage(r.isForwarded() ? 16 : 15);
        return {};
    case Qt::CheckStateRole:
        if (col != colCheck)
            return {};
        // An unknown check state shows as unchecked.
        return r.isChecked() ? Qt::Checked : Qt::Unchecked;
    case Qt::ToolTipRole:
        if (col == colSubject || col == colSender)
            return r.cell(col);
        return {};
    case Qt::AccessibleTextRole:
        // What a screen reader says for the picture-only cells.
        if (col == colForwarded && r.holdsMessage()) {
            // Unlike the icon, an unknown opened state is spoken as not received.
            if (!r.isOpened())
                return QStringLiteral("nieodebrana");
            return r.isForwarded() ? QStringLiteral("odebrana, przekazana")
                                   : QStringLiteral("odebrana");
        }
        if (col == colCheck)
            return r.isChecked() ? QStringLiteral("zaznaczona") : QStringLiteral("niezaznaczona");
        return {};
    case MessageIdRole:
        return r.messageId;
    case MailboxAddressRole:
        return r.mailboxAddress;
    case MailboxIndexRole:
        return r.mailboxIndex();
    case OpenedRole:
        return state(r.opened);
    case ForwardedRole:
        return state(r.forwarded);
    case CheckedRole:
        // Reported as a plain bool, unknown as false, unlike OpenedRole and ForwardedRole.
        return r.isChecked();
    case HoldsMessageRole:
        return r.holdsMessage();
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    // The base names are kept, so the standard roles stay reachable by name next to the custom
    // ones.
    QHash<int, QByteArray> names = QAbstractTableModel::roleNames();
    names.insert(MessageIdRole, "messageId");
    names.insert(MailboxAddressRole, "mailboxAddress");
    names.insert(MailboxIndexRole, "mailboxIndex");
    names.insert(OpenedRole, "opened");
    names.insert(ForwardedRole, "forwarded");
    names.insert(CheckedRole, "checked");
    names.insert(HoldsMessageRole, "holdsMessage");
    return names;
}

QVariant MessageListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // Row 0 holds the titles, including any sort arrow sort() put there.
        return m_grid.cell(section, 0);
    case Qt::DecorationRole:
        if (section == colCheck)
            return headerCheckBox(m_grid.cell(colChecked, 0) == QLatin1String("1"));
        return {};
    case Qt::AccessibleTextRole:
        if (section == colCheck)
            return QStringLiteral("Zaznacz wszystkie");
        if (section == colForwarded)
            return QStringLiteral("Stan");
        return {};
    case Qt::FontRole: {
        QFont f;
        f.setBold(true);
        return f;
    }
    default:
        return {};
    }
}

Qt::ItemFlags MessageListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void MessageListModel::changedAll()
{
    // Guards against an empty model, where index(0, 0) would be invalid; the header is refreshed
    // in any case because the check-all picture depends on the title row.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, kMsgColumns - 1));
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, kMsgColumns - 1);
}

void MessageListModel::remapMailboxes(const QVector<int> &map, const QStringList &names)
{
    // Rows of a gone mailbox leave the list, so row numbers shift and only a reset keeps the view
    // consistent.
    beginResetModel();
    m_grid.remapMailboxes(map, names);
    endResetModel();
}

void MessageListModel::clean()
{
    beginResetModel();
    m_grid.clean();
    endResetModel();
}

void MessageListModel::define()
{
    beginResetModel();
    m_grid.define();
    endResetModel();
}

void MessageListModel::fill(const QVector<MessageSummary> &messages, int mboxIdx,
                            const QString &mailboxName, const QString &mailboxAddress)
{
    // Filling may reuse the one empty row, so the rows are announced as a whole.
    beginResetModel();
    m_grid.fill(messages, mboxIdx, mailboxName, mailboxAddress);
    endResetModel();
}

void MessageListModel::setCell(int col, int row, const QString &text)
{
    m_grid.setCell(col, row, text);
    // Grid row 0 is the header, not a model row.
    if (row == 0) {
        Q_EMIT headerDataChanged(Qt::Horizontal, col, col);
    } else {
        rowChanged(row);
    }
}

void MessageListModel::setOpened(int row, bool opened)
{
    m_grid.setOpened(row, opened);
    rowChanged(row);
}

void MessageListModel::setForwarded(int row, bool forwarded)
{
    m_grid.setForwarded(row, forwarded);
    rowChanged(row);
}

void MessageListModel::rowChanged(int row)
{
    // The opened and check states change how the whole row looks.
    if (row >= 1 && row < m_grid.rowCount())
        Q_EMIT dataChanged(index(row - 1, 0), index(row - 1, kMsgColumns - 1));
}

void MessageListModel::uncheckAll()
{
    m_grid.uncheckAll();
    changedAll();
}

void MessageListModel::checkAllClicked()
{
    m_grid.checkAllClicked();
    changedAll();
}

void MessageListModel::toggleChecked(int row)
{
    m_grid.toggleChecked(row);
    rowChanged(row);
    // Toggling a row also clears the title's check-all box, so its picture must be redrawn.
    Q_EMIT headerDataChanged(Qt::Horizontal, colCheck, colCheck);
}

void MessageListModel::sort(int col, bool ascend)
{
    // Sorting only reorders rows and keeps their number, so a layout change is enough; the titles
    // are refreshed afterwards because the arrow moves.
    Q_EMIT layoutAboutToBeChanged();
    m_grid.sort(col, ascend);
    Q_EMIT layoutChanged();
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, kMsgColumns - 1);
}
