// The message list as a Qt model: Qt's model tester watches it through everything the window
// does to it, its rows answer typed roles that agree with the old column texts, and those
// texts survive being written and read back.

#include "browse/MessageListModel.h"
#include "service/Resources.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QtTest>

namespace {

QVector<MessageSummary> messages()
{
    QVector<MessageSummary> out;
    const std::optional<bool> states[] = {true, false, std::nullopt};
    for (int i = 0; i < 6; ++i) {
        MessageSummary m;
        m.messageId = QStringLiteral("M%1").arg(i);
        m.subject = QStringLiteral("Pismo %1").arg(5 - i);
        m.fromName = QStringLiteral("Urząd %1").arg(i % 2);
        m.timestamp = QStringLiteral("2026-12-0%1T10:00:00Z").arg(i + 1);
        m.opened = states[i % 3];
        out << m;
    }
    return out;
}

} // namespace

class TestMessageListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testerWatchesEveryChange();
    void rolesAreTheRowsFields();
    void cellsReadBackAsWritten_data();
    void cellsReadBackAsWritten();
};

void TestMessageListModel::testerWatchesEveryChange()
{
    MessageListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.define();
    model.fill(messages().mid(0, 3), 0, QStringLiteral("Biuro"), QStringLiteral("AE:PL-1"));
    model.fill(messages().mid(3), 1, QStringLiteral("Sekretariat"), QStringLiteral("AE:PL-2"));
    QCOMPARE(model.rowCount(), 6);
    model.sort(colSubject, true);
    model.sort(colArrival, false);
    model.toggleChecked(2);
    model.checkAllClicked();
    model.setOpened(3, true);
    model.setForwarded(3, true);
    model.setCell(colSender, 1, QStringLiteral("Inny"));
    model.uncheckAll();
    model.remapMailboxes({-1, 0}, {QStringLiteral("Sekretariat")});
    QCOMPARE(model.rowCount(), 3);
    model.clean();
    QCOMPARE(model.rowCount(), 1);
}

void TestMessageListModel::rolesAreTheRowsFields()
{
    MessageListModel model;
    model.fill(messages(), 4, QStringLiteral("Biuro"), QStringLiteral("AE:PL-4"));
    model.setForwarded(1, true);
    model.toggleChecked(2);
    for (int row = 0; row < model.rowCount(); ++row) {
        const MessageRow &r = model.grid().row(row + 1);
        for (int col : {int(colForwarded), int(colSubject), int(colMboxIdx)}) {
            const QModelIndex i = model.index(row, col);
            QCOMPARE(i.data(MessageListModel::MessageIdRole).toString(),
                     QStringLiteral("M%1").arg(row));
            QCOMPARE(i.data(MessageListModel::MailboxAddressRole).toString(),
                     QStringLiteral("AE:PL-4"));
            QCOMPARE(i.data(MessageListModel::MailboxIndexRole).toInt(), 4);
            QCOMPARE(i.data(MessageListModel::HoldsMessageRole).toBool(), true);
            QCOMPARE(i.data(MessageListModel::CheckedRole).toBool(), row == 1);
            // An unknown state is no value at all, not "false".
            const QVariant opened = i.data(MessageListModel::OpenedRole);
            QCOMPARE(opened.isValid(), r.opened.has_value());
            if (r.opened)
                QCOMPARE(opened.toBool(), *r.opened);
            QCOMPARE(model.grid().cell(colOpened, row + 1), !opened.isValid() ? QString()
                                                            : opened.toBool() ? "1"
                                                                              : "0");
            const QVariant forwarded = i.data(MessageListModel::ForwardedRole);
            QCOMPARE(forwarded.isValid(), row == 0);
            QCOMPARE(model.grid().cell(colForwarded, row + 1), row == 0 ? "1" : "");
        }
        // What a screen reader hears for the state picture follows the typed states.
        const QString said = model.index(row, colForwarded).data(Qt::AccessibleTextRole).toString();
        QCOMPARE(said, !r.isOpened()     ? QStringLiteral("nieodebrana")
                       : r.isForwarded() ? QStringLiteral("odebrana, przekazana")
                                         : QStringLiteral("odebrana"));
    }
    QVERIFY(model.roleNames().values().contains("mailboxAddress"));
}

void TestMessageListModel::cellsReadBackAsWritten_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");
    for (int col : {colId, colCheck, colMailbox, colBlank, colSender, colSubject, colArrival,
                    colReceipt, colMessageId, colFromAddress, colToAddress, colDaysLeft})
        QTest::addRow("text %d", col)
            << col << QStringLiteral(" ą \"x\" ") << QStringLiteral(" ą \"x\" ");
    for (int col : {colForwarded, colOpened, colChecked}) {
        QTest::addRow("state %d 1", col) << col << "1"
                                         << "1";
        QTest::addRow("state %d 0", col) << col << "0"
                                         << "0";
        QTest::addRow("state %d unknown", col) << col << ""
                                               << "";
    }
    QTest::addRow("mailbox index") << int(colMboxIdx) << "12"
                                   << "12";
    QTest::addRow("no mailbox index") << int(colMboxIdx) << ""
                                      << "";
}

void TestMessageListModel::cellsReadBackAsWritten()
{
    QFETCH(int, col);
    QFETCH(QString, written);
    QFETCH(QString, read);
    MessageGrid g;
    g.fill(messages().mid(0, 1), 0, QStringLiteral("Biuro"));
    g.setCell(col, 1, written);
    QCOMPARE(g.cell(col, 1), read);
    // The title row keeps any text.
    g.setCell(col, 0, written);
    QCOMPARE(g.cell(col, 0), written);
}

QTEST_MAIN(TestMessageListModel)
#include "test_messagelistmodel.moc"
