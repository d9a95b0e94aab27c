/*
 * A flat proxy that shows a chosen list of source columns, in the list's order, for every
 * top-level row of the source; rows under a parent are never shown. Rows map one to one, while
 * columns map through m_columns, so a source column not in the list has no proxy index and changes
 * to it are dropped. setSourceModel drops the old source's connections and wires the new one.
 * Resets, row insertions and removals, data and header changes, and reorders then reach views in
 * proxy terms.
 */
#include "browse/ColumnSubsetModel.h"

ColumnSubsetModel::ColumnSubsetModel(QList<int> sourceColumns, QObject *parent)
    : QAbstractProxyModel(parent), m_columns(std::move(sourceColumns))
{
}

void ColumnSubsetModel::setSourceModel(QAbstractItemModel *source)
{
    // The reset brackets the whole swap. The old connections go first, so a source no longer shown
    // cannot send signals into this proxy.
    beginResetModel();
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    QAbstractProxyModel::setSourceModel(source);
    if (source)
        connectSource(source);
    endResetModel();
}

void ColumnSubsetModel::connectSource(QAbstractItemModel *source)
{
    using M = QAbstractItemModel;
    m_connections << connect(source, &M::modelAboutToBeReset, this, [this] { beginResetModel(); })
                  << connect(source, &M::modelReset, this, [this] { endResetModel(); })
                  << connect(source, &M::dataChanged, this,
                             [this](const QModelIndex &tl, const QModelIndex &br,
                                    const QList<int> &roles) {
                                 // Changes under a parent are ignored, since the proxy shows
                                 // top-level rows only.
                                 if (tl.parent().isValid())
                                     return;
                                 // Only shown columns in the changed span are reported. With
                                 // m_columns {3, 1} and source columns 1 to 2 changed, only proxy
                                 // position 1 matches, so first and last are both 1.
                                 const auto [first, last] = shownRange(tl.column(), br.column());
                                 if (first <= last)
                                     Q_EMIT dataChanged(index(tl.row(), first),
                                                        index(br.row(), last), roles);
                             })
                  << connect(source, &M::headerDataChanged, this,
                             [this](Qt::Orientation o, int first, int last) {
                                 // Rows are not remapped, so vertical sections pass on unchanged.
                                 if (o == Qt::Vertical) {
                                     Q_EMIT headerDataChanged(o, first, last);
                                     return;
                                 }
                                 const auto [from, to] = shownRange(first, last);
                                 if (from <= to)
                                     Q_EMIT headerDataChanged(o, from, to);
                             });
    // A new order of the rows: every persistent index here follows its source index.
    m_connections << connect(source, &M::layoutAboutToBeChanged, this, [this] {
        Q_EMIT layoutAboutToBeChanged();
        // Each persistent proxy index is paired with its source index before the move.
        // layoutChanged then puts each where its source index went, or makes it invalid when the
        // column is not shown.
        m_layoutProxy = persistentIndexList();
        m_layoutSource.clear();
        for (const QModelIndex &i : std::as_const(m_layoutProxy))
            m_layoutSource << QPersistentModelIndex(mapToSource(i));
    });
    m_connections << connect(source, &M::layoutChanged, this, [this] {
        for (qsizetype i = 0; i < m_layoutProxy.size(); ++i)
            changePersistentIndex(m_layoutProxy.at(i), mapFromSource(m_layoutSource.at(i)));
        m_layoutProxy.clear();
        m_layoutSource.clear();
        Q_EMIT layoutChanged();
    });
    m_connections << connect(source, &M::rowsAboutToBeInserted, this,
                             [this](const QModelIndex &parent, int first, int last) {
                                 // Begin and end skip the same child-row cases, so every begin
                                 // call here has its end call.
                                 if (!parent.isValid())
                                     beginInsertRows({}, first, last);
                             })
                  << connect(source, &M::rowsInserted, this,
                             [this](const QModelIndex &parent) {
                                 if (!parent.isValid())
                                     endInsertRows();
                             })
                  << connect(source, &M::rowsAboutToBeRemoved, this,
                             [this](const QModelIndex &parent, int first, int last) {
                                 if (!parent.isValid())
                                     beginRemoveRows({}, first, last);
                             })
                  << connect(source, &M::rowsRemoved, this, [this](const QModelIndex &parent) {
                         if (!parent.isValid())
                             endRemoveRows();
                     });
}

int ColumnSubsetModel::proxyColumn(int sourceColumn) const
{
    // Gives -1 for a source column that is not shown; if a column is listed twice, gives its first
    // position.
    return int(m_columns.indexOf(sourceColumn));
}

int ColumnSubsetModel::sourceColumn(int proxyColumn) const
{
    // Gives -1 for a proxy column outside the list.
    return m_columns.value(proxyColumn, -1);
}

std::pair<int, int> ColumnSubsetModel::shownRange(int first, int last) const
{
    // The result starts as an empty range (size, -1), so from > to tells callers that no shown
    // column falls in [first, last].
    int from = int(m_columns.size());
    int to = -1;
    for (int p = 0; p < m_columns.size(); ++p) {
        if (m_columns.at(p) >= first && m_columns.at(p) <= last) {
            from = std::min(from, p);
            to = std::max(to, p);
        }
    }
    return {from, to};
}

QModelIndex ColumnSubsetModel::index(int row, int column, const QModelIndex &parent) const
{
    // Bounds come from the current source row count, so a row the source no longer has yields an
    // invalid index.
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex ColumnSubsetModel::parent(const QModelIndex &) const
{
    return {};
}

int ColumnSubsetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->rowCount();
}

int ColumnSubsetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : int(m_columns.size());
}

bool ColumnSubsetModel::hasChildren(const QModelIndex &parent) const
{
    return !parent.isValid() && rowCount() > 0 && columnCount() > 0;
}

QModelIndex ColumnSubsetModel::mapToSource(const QModelIndex &proxyIndex) const
{
    // Indexes of other models are refused rather than mapped by their row and column alone.
    if (!sourceModel() || !proxyIndex.isValid() || proxyIndex.model() != this)
        return {};
    return sourceModel()->index(proxyIndex.row(), sourceColumn(proxyIndex.column()));
}

QModelIndex ColumnSubsetModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    // Child indexes and indexes of other models have no place in this flat proxy.
    if (!sourceModel() || !sourceIndex.isValid() || sourceIndex.model() != sourceModel() ||
        sourceIndex.parent().isValid())
        return {};
    const int column = proxyColumn(sourceIndex.column());
    return column >= 0 ? index(sourceIndex.row(), column) : QModelIndex();
}

QVariant ColumnSubsetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!sourceModel())
        return {};
    if (orientation == Qt::Vertical)
        return sourceModel()->headerData(section, orientation, role);
    // A horizontal section is the proxy column, so it is mapped back to its source column first.
    const int column = sourceColumn(section);
    return column >= 0 ? sourceModel()->headerData(column, orientation, role) : QVariant();
}
