#pragma once
// What the message list does on the main window's table view: the columns as the grid has
// them, the look of rows, and the clicks, keys and border double-clicks reported to the
// window in the grid's terms (grid rows: 1 is the first message).

#include "browse/MessageListModel.h"

#include <QObject>
#include <functional>

class QTableView;

class MessageListController : public QObject
{
public:
    MessageListController(QTableView *view, MessageListModel *model);

    QTableView *view() const { return m_view; }
    MessageListModel *model() const { return m_model; }

    // The grid row of the current row, 1 when the list has no current row.
    int currentRow() const;
    // Makes a grid row current (and visible); row 0 or beyond the list changes nothing.
    void setCurrentRow(int row);
    // Column widths, hidden columns, fixed widths of columns 0 to 2.
    void applyColumns();
    // After the user sized a column: column 1 hidden again, columns 0 and 2 back to their fixed
    // widths; every other column keeps the width just given to it.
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
    bool m_applying = false;
    QVector<int> m_widths; // of the columns before a load
};
