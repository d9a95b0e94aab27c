// The rules of a move without widgets: which rows in which order, where a chosen name leads,
// the count in the questions, captions with &, and the chooser's size.

#include "folders/MoveRules.h"
#include "service/Resources.h"

#include <QTest>

namespace {

// Tests the widget-free move rules. It covers the confirmation questions with their Polish count
// forms, which marked rows become move items and in what order, and which folders of a mailbox are
// offered and which one a name selects. It also covers how ampersands survive menu captions and
// the size of the folder chooser. The helpers build a MessageGrid of numbered messages in one
// mailbox, list the ids of move items, and make a folder whose name and plname are the same.
MessageGrid listOf(int count, int mboxIdx)
{
    QVector<MessageSummary> msgs;
    for (int i = 1; i <= count; ++i) {
        MessageSummary m;
        m.messageId = QStringLiteral("M%1").arg(i);
        msgs << m;
    }
    MessageGrid g;
    g.define();
    g.fill(msgs, mboxIdx, QStringLiteral("Biuro"));
    return g;
}

QStringList idsOf(const QVector<MoveItem> &items)
{
    QStringList out;
    for (const MoveItem &m : items)
        out << m.messageId;
    return out;
}

TFolder target(int mbox, const QString &plname, const QString &label)
{
    TFolder f;
    f.mbox_idx = mbox;
    f.name = plname;
    f.plname = plname;
    f.labeln = label;
    return f;
}

} // namespace

class TestMoveRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void questions_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("trash");
        QTest::addColumn<QString>("move");
        QTest::newRow("one") << 1
                             << QString::fromUtf8(
                                    "Czy na pewno chcesz przenieść 1 wiadomość do kosza?")
                             << QString::fromUtf8("Czy na pewno chcesz przenieść 1 wiadomość do "
                                                  "folderu Sprawy & umowy?");
        QTest::newRow("two") << 2
                             << QString::fromUtf8(
                                    "Czy na pewno chcesz przenieść 2 wiadomości do kosza?")
                             << QString::fromUtf8("Czy na pewno chcesz przenieść 2 wiadomości do "
                                                  "folderu Sprawy & umowy?");
        // 11 ends in 1, yet it must take the same plural form as 2 and not the singular used for
        // 1.
        QTest::newRow("eleven") << 11
                                << QString::fromUtf8(
                                       "Czy na pewno chcesz przenieść 11 wiadomości do kosza?")
                                << QString::fromUtf8("Czy na pewno chcesz przenieść 11 wiadomości "
                                                     "do folderu Sprawy & umowy?");
    }
    void questions()
    {
        QFETCH(int, count);
        QFETCH(QString, trash);
        QFETCH(QString, move);
        QCOMPARE(trashMarkedQuestion(count), trash);
        // The folder name keeps its single & in the question text.
        QCOMPARE(moveMarkedQuestion(count, QString::fromUtf8("Sprawy & umowy")), move);
    }

    void markedRowsFromTheLastUp()
    {
        MessageGrid g = listOf(5, 2);
        // The order of marking does not matter: items come back from the last row up, so rows 4, 2
        // and 1 give M4, M2, M1.
        for (int row : {4, 1, 2})
            g.toggleChecked(row);
        QVector<MoveItem> items = markedMessages(g);
        QCOMPARE(idsOf(items), QStringList({"M4", "M2", "M1"}));
        // Each item carries the mailbox index of the list, here 2.
        QCOMPARE(items[0].mboxIdx, 2);

        // The title's box is marked too after "check all", but it is no message.
        g.checkAllClicked();
        QCOMPARE(g.cell(colChecked, 0), QString("1"));
        // All five messages come back, last row first, and nothing comes back for row 0.
        QCOMPARE(idsOf(markedMessages(g)), QStringList({"M5", "M4", "M3", "M2", "M1"}));

        // An empty list has one blank row and nothing to move, marked or not.
        MessageGrid empty = listOf(0, 0);
        // Even a marked blank row of an empty list gives nothing to move.
        empty.setCell(colChecked, 1, "1");
        QVERIFY(markedMessages(empty).isEmpty());
        QVERIFY(!rowMessage(empty, 1));
        QVERIFY(!rowMessage(g, 0));
        // Row 6 lies beyond the five messages, so it holds no message.
        QVERIFY(!rowMessage(g, 6));
    }

    void targetsOfOneMailboxByName()
    {
        const QVector<TFolder> all = {target(0, "Sprawy", "L-OTHER"),
                                      target(1, QString::fromUtf8("Przychodzące"), "INBOX"),
                                      target(1, "Sprawy", "L-2023"), target(1, "Sprawy", "L-2024"),
                                      target(1, "Umowy & aneksy", "L-U")};
        // Only mailbox 1's folders are offered, in their given order and with duplicates kept, so
        // "Sprawy" appears twice.
        QCOMPARE(
            targetNames(moveTargets(all, 1)),
            QStringList({QString::fromUtf8("Przychodzące"), "Sprawy", "Sprawy", "Umowy & aneksy"}));
        // Of the two "Sprawy" folders in mailbox 1, the first one, L-2023, is chosen.
        QCOMPARE(findMoveTarget(all, 1, "Sprawy")->labeln, QString("L-2023"));
        // The same name in another mailbox selects that mailbox's folder.
        QCOMPARE(findMoveTarget(all, 0, "Sprawy")->labeln, QString("L-OTHER"));
        // Name matching is case-sensitive.
        QVERIFY(!findMoveTarget(all, 1, "sprawy"));
        // Mailbox 2 has no folders, so there is no target and the list is empty.
        QVERIFY(!findMoveTarget(all, 2, "Sprawy"));
        QVERIFY(moveTargets(all, 2).isEmpty());
    }

    void captionsKeepTheirAmpersands_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("stripped");
        // What menuCaption makes of a name comes back as the name.
        QTest::newRow("plain") << menuCaption("Faktury") << "Faktury";
        QTest::newRow("one &") << menuCaption("Umowy & aneksy") << "Umowy & aneksy";
        QTest::newRow("&& and end") << menuCaption("A&&B&") << "A&&B&";
        // Markers a desktop adds on its own are taken out.
        QTest::newRow("added marker") << "&Faktury"
                                      << "Faktury";
        // "&&" is an escaped & and "&a" is a marker: the first becomes one &, while the second
        // loses its &.
        QTest::newRow("added inside") << "Umowy && &aneksy"
                                      << "Umowy & aneksy";
    }
    void captionsKeepTheirAmpersands()
    {
        QFETCH(QString, caption);
        QFETCH(QString, stripped);
        QCOMPARE(stripHotkeys(caption), stripped);
    }

    void chooserSize_data()
    {
        QTest::addColumn<int>("widest");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QSize>("size");
        // The expected sizes have a floor of 250 by 20. Above it, the width is widest plus 24 and
        // the height rows plus 10, so 226 and 10 just reach the floor and 300 and 72 give 324 by
        // 82.
        QTest::newRow("no folders") << 0 << 0 << QSize(250, 20);
        QTest::newRow("just below") << 225 << 9 << QSize(250, 20);
        QTest::newRow("at the limits") << 226 << 10 << QSize(250, 20);
        QTest::newRow("above") << 300 << 72 << QSize(324, 82);
    }
    void chooserSize()
    {
        QFETCH(int, widest);
        QFETCH(int, rows);
        QFETCH(QSize, size);
        QCOMPARE(chooserClientSize(widest, rows), size);
    }
};

QTEST_MAIN(TestMoveRules)
#include "test_moverules.moc"
