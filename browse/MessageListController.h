#pragma once
// What the message list does on the main window's table view: the columns as the grid has
// them, the look of rows, and the clicks, keys and border double-clicks reported to the
// window in the grid's terms (grid rows: 1 is the first message; grid columns: MsgCol).
//
// The view shows only the grid's visible columns (see ColumnSubsetModel), so a view column is
// not a grid column: whatever addresses the view by grid column goes through the helpers here.

#include "browse/MessageListModel.h"

#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class ColumnSubsetModel;
class QAbstractItemModel;
class QTableView;

class MessageListController : public QObject
{
public:
    MessageListController(QTableView *view, MessageListModel *model);

    QTableView *view() const { return m_view; }
    MessageListModel *model() const { return m_model; }

    // The model the view shows: the grid's visible columns.
    QAbstractItemModel *viewModel() const;
    // The view's column of a grid column, -1 for a column the view does not show; the grid
    // column of a view column, -1 outside.
    int viewColumn(int col) const;
    int gridColumn(int viewCol) const;
    // The view's index of a grid cell (row 1 is the first message); invalid when the column is
    // not shown or the row is not in the list.
    QModelIndex viewIndex(int row, int col) const;
    bool isColumnShown(int col) const { return viewColumn(col) >= 0; }
    // The width the view gives a grid column; 0 for a column it does not show.
    int columnWidth(int col) const;

    // The grid row of the current row, 1 when the list has no current row.
    int currentRow() const;
    // Makes a grid row current (and visible); row 0 or beyond the list changes nothing.
    void setCurrentRow(int row);
    // Column widths: the fixed widths of columns 0 and 2, the user's widths (kept across loads)
    // or the defaults for the others.
    void applyColumns();
    // After the user sized a column: columns 0 and 2 back to their fixed widths; every other
    // column keeps the width just given to it.
    void fixColumns();
    // The column sized to its widest text plus 16, at least 10, at most the view's width less 50.
    void sizeColumnToContent(int col);

    // Reported in the grid's terms.
    std::function<void(int col)> titleClicked;
    std::function<void(Qt::MouseButton button, int col, int row)> mouseDown;
    std::function<void()> currentRowChanged; // every change of the current row
    std::function<void(int row)> doubleClicked;
    std::function<void()> columnWidthsChanged;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTableView *m_view;
    MessageListModel *m_model;
    ColumnSubsetModel *m_shown;
    QPointer<QWidget> m_viewport;
    bool m_applying = false;
    QVector<int> m_widths; // of the grid's columns before a load; 0 for those not shown
};
