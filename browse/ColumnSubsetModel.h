#pragma once
// A flat table model seen through some of its columns, in the order given; the rows stay as
// they are. The message list's view shows the grid through it: assistive technology walks every
// column of the model a view shows, so columns that only carry data for the program (ids,
// flags, indexes) must not be in that model at all — hiding them in the view is not enough.
// The source's columns are taken as fixed; its rows may be reset, reordered, changed, inserted
// and removed.

#include <QAbstractProxyModel>
#include <QList>
#include <QPersistentModelIndex>

class ColumnSubsetModel : public QAbstractProxyModel
{
public:
    explicit ColumnSubsetModel(QList<int> sourceColumns, QObject *parent = nullptr);

    void setSourceModel(QAbstractItemModel *source) override;

    // The column here of a source column, -1 when it is not shown; and the source column of a
    // column here, -1 outside.
    int proxyColumn(int sourceColumn) const;
    int sourceColumn(int proxyColumn) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    // The first and last column here that show source columns first..last; first > last when
    // none of them is shown.
    std::pair<int, int> shownRange(int first, int last) const;
    void connectSource(QAbstractItemModel *source);

    QList<int> m_columns;
    QList<QMetaObject::Connection> m_connections;
    // Across a change of the source's layout: the persistent indexes here and where they were
    // in the source.
    QModelIndexList m_layoutProxy;
    QList<QPersistentModelIndex> m_layoutSource;
};
