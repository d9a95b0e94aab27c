// Finding nodes again by their paths, and the saved state of a tree put back on a rebuilt one.

#include "browse/TreeState.h"

#include <QTest>
#include <QTreeWidget>

namespace {

// Each entry a top-level node and its children.
using Shape = QList<QPair<QString, QStringList>>;

void build(QTreeWidget &tree, const Shape &shape)
{
    tree.clear();
    for (const auto &[top, children] : shape) {
        auto *node = new QTreeWidgetItem(&tree, {top});
        for (const QString &c : children)
            new QTreeWidgetItem(node, {c});
    }
}

const Shape kBefore = {
    {"Biuro (3/10)",
     {QString::fromUtf8("Przychodzące (2/5)"), "Sprawy (2023) (0/1)", "Sprawy (2024) (0/4)",
      "Akta\\Stare (0/3)"}},
    {"Druga (0/0)", {QString::fromUtf8("Przychodzące (0/0)")}},
};

} // namespace

class TestTreeState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void find_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("top"); // -1: not found
        QTest::addColumn<int>("child");
        QTest::newRow("mailbox") << "Biuro" << 0 << -1;
        QTest::newRow("folder") << QString::fromUtf8("Druga\\Przychodzące") << 1 << 0;
        QTest::newRow("first of two Sprawy") << "Biuro\\Sprawy" << 0 << 1;
        QTest::newRow("backslash in a name") << "Biuro\\Akta\\Stare" << -1 << -1;
        QTest::newRow("case counts") << "biuro" << -1 << -1;
        QTest::newRow("gone") << "Biuro\\Kosz" << -1 << -1;
        QTest::newRow("empty path") << "" << -1 << -1;
    }
    void find()
    {
        QFETCH(QString, path);
        QFETCH(int, top);
        QFETCH(int, child);
        QTreeWidget tree;
        build(tree, kBefore);
        QTreeWidgetItem *expected = nullptr;
        if (top >= 0)
            expected = child < 0 ? tree.topLevelItem(top) : tree.topLevelItem(top)->child(child);
        QCOMPARE(findNodeByPath(&tree, path), expected);
    }

    void rebuiltTreeGetsItsPlaceBack()
    {
        QTreeWidget tree;
        build(tree, kBefore);
        tree.topLevelItem(0)->setExpanded(true);
        tree.topLevelItem(1)->setExpanded(true);
        tree.setCurrentItem(tree.topLevelItem(0)->child(2));
        TreeScroll scroll;
        const QStringList saved = saveTreeState(&tree, scroll);
        QCOMPARE(saved,
                 QStringList({"Selected=Biuro\\Sprawy", "Expanded=Biuro", "Expanded=Druga"}));

        // New counts, and the second mailbox failed: its marker makes it another node.
        build(tree, {{"Biuro (1/11)",
                      {QString::fromUtf8("Przychodzące (1/6)"), "Sprawy (2023) (0/1)",
                       "Sprawy (2024) (0/4)"}},
                     {QString::fromUtf8("[BŁĄD] Druga (0/0)"), {}}});
        QVERIFY(!tree.topLevelItem(0)->isExpanded());
        restoreTreeState(&tree, saved, scroll);
        QVERIFY(tree.topLevelItem(0)->isExpanded());
        QVERIFY(!tree.topLevelItem(1)->isExpanded());
        // Of two folders with one path the first is selected, whichever was.
        QCOMPARE(tree.selectedItems(), QList<QTreeWidgetItem *>{tree.topLevelItem(0)->child(1)});
        QVERIFY(tree.updatesEnabled());

        // Nothing selected, nothing expanded: nothing saved but the scroll positions.
        build(tree, kBefore);
        QVERIFY(saveTreeState(&tree, scroll).isEmpty());
        restoreTreeState(&tree, {"Selected=Biuro\\Kosz"}, scroll);
        QVERIFY(tree.selectedItems().isEmpty());
    }
};

QTEST_MAIN(TestTreeState)
#include "test_treestate.moc"
