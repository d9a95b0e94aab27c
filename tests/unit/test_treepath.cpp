// How a node of the folder tree is named across rebuilds: its texts from the top, counts out.

#include "browse/TreePath.h"

#include <QTest>

class TestTreePath : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The cases agree with this rule: every blank followed by a parenthesised group up to the
    // first ')' is removed, count or not, and the remaining texts are joined with backslashes.
    // `nodePathParts` splits the path on backslashes again, so a backslash inside a name yields
    // extra parts.
    void paths_data()
    {
        QTest::addColumn<QStringList>("texts"); // from the top down
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("counts go")
            << QStringList{"Biuro (4/12)", QString::fromUtf8("Przychodzące (3/10)")}
            << QString::fromUtf8("Biuro\\Przychodzące")
            << QStringList{"Biuro", QString::fromUtf8("Przychodzące")};
        QTest::newRow("a year goes with them")
            << QStringList{"Biuro (0/5)", "Sprawy (2023) (0/1)"} << QString("Biuro\\Sprawy")
            << QStringList{"Biuro", "Sprawy"};
        QTest::newRow("marker stays")
            << QStringList{QString::fromUtf8("[BŁĄD] Biuro (0/0)")}
            << QString::fromUtf8("[BŁĄD] Biuro") << QStringList{QString::fromUtf8("[BŁĄD] Biuro")};
        // There is no blank before "(2024)", so it stays; only " (1/2)" goes.
        QTest::newRow("no blank, no counts")
            << QStringList{"Biuro", "Umowy(2024) (1/2)"} << QString("Biuro\\Umowy(2024)")
            << QStringList{"Biuro", "Umowy(2024)"};
        // " (b(c)" is removed up to its first ')', then " (1/1)" goes, leaving "A d)".
        QTest::newRow("nested parentheses")
            << QStringList{"A (b(c) d) (1/1)"} << QString("A d)") << QStringList{"A d)"};
        QTest::newRow("backslash in a name splits it")
            << QStringList{"Biuro (1/1)", "Akta\\Stare (0/3)"} << QString("Biuro\\Akta\\Stare")
            << QStringList{"Biuro", "Akta", "Stare"};
        // Only the one blank in front of the count is removed, so " Biuro " keeps its other
        // blanks.
        QTest::newRow("blanks belong to the parts")
            << QStringList{" Biuro  (1/1)", "Nowy folder (0/0)"} << QString(" Biuro \\Nowy folder")
            << QStringList{" Biuro ", "Nowy folder"};
        // An empty list gives an empty path and no parts.
        QTest::newRow("no node") << QStringList{} << QString() << QStringList{};
    }
    void paths()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, path);
        QFETCH(QStringList, parts);
        QCOMPARE(nodePathOf(texts), path);
        QCOMPARE(nodePathParts(path), parts);
    }
};

QTEST_MAIN(TestTreePath)
#include "test_treepath.moc"
