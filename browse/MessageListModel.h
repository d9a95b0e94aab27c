#pragma once
// The message grid as a Qt table model. Model row i is grid row i + 1: the grid's title row
// becomes the header. Every change to the grid goes through here, so the view follows.

#include "browse/MessageGrid.h"

#include <QAbstractTableModel>

class MessageListModel : public QAbstractTableModel
{
public:
    // What a row holds, the same in every column of it.
    enum Role {
        MessageIdRole = Qt::UserRole + 1, // QString
        MailboxAddressRole,               // QString, the mailbox's identity
        MailboxIndexRole,                 // int, -1 when the row holds no message
        OpenedRole,                       // bool; invalid while the service has not said
        ForwardedRole,                    // bool; invalid until the forward log is read
        CheckedRole,                      // bool
        HoldsMessageRole,                 // bool
    };

    explicit MessageListModel(QObject *parent = nullptr);

    const MessageGrid &grid() const { return m_grid; }

    // Grid operations, each followed by the matching model signals.
    void clean();
    void define();
    void fill(const QVector<MessageSummary> &messages, int mboxIdx, const QString &mailboxName,
              const QString &mailboxAddress = QString());
    void setCell(int col, int row, const QString &text);
    void setOpened(int row, bool opened);
    void setForwarded(int row, bool forwarded);
    void uncheckAll();
    void checkAllClicked();
    void toggleChecked(int row);
    void sort(int col, bool ascend);
    // Qt's sort by order stays visible beside this one (clang warns when it is hidden).
    using QAbstractTableModel::sort;
    void remapMailboxes(const QVector<int> &map, const QStringList &names);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void changedAll();
    void rowChanged(int row);
    MessageGrid m_grid;
};
