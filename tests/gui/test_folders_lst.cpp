// The target-folder chooser: what it lists, how it is answered by mouse and keyboard, and that
// anything but a choice leaves the answer empty.

#include "folders/Tfm_folders_lst.h"

#include <QTableWidget>
#include <QTest>

class TestFoldersLst : public QObject
{
    Q_OBJECT

    const QStringList m_names = {
        QString::fromUtf8("Przychodzące"), "Sprawy",
        QString::fromUtf8("Korespondencja z Wojewódzkim Sądem Administracyjnym")};

private Q_SLOTS:

    void showsTheNamesWhole()
    {
        Tfm_folders_lst dlg(m_names);
        QCOMPARE(dlg.windowTitle(), QString("Wybierz folder docelowy..."));
        QVERIFY(!dlg.sg1->accessibleName().isEmpty());
        QVERIFY(!dlg.sg1->tabKeyNavigation());
        QCOMPARE(dlg.sg1->rowCount(), 3);
        QCOMPARE(dlg.sg1->item(2, 0)->text(), m_names[2]);
        // The first row starts out current, so Enter right after opening would choose it.
        QCOMPARE(dlg.sg1->currentRow(), 0);
        const Qt::WindowFlags flags = dlg.windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        // Only the close button is offered, with no minimise or maximise.
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

        // The long name decides the width, and its column shows it without cutting it.
        const int longest = dlg.sg1->fontMetrics().horizontalAdvance(m_names[2]);
        // The long name must be at least 226 pixels wide. Then longest + 24 reaches at least 250,
        // the width the empty list gets, so the name truly decides the width.
        QVERIFY(longest >= 226);
        QCOMPARE(dlg.width(), longest + 24);
        // A minimum equal to the maximum means the user cannot resize the dialog.
        QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QVERIFY(dlg.sg1->columnWidth(0) >= longest);
        QVERIFY(dlg.sg1->columnWidth(0) <= dlg.sg1->viewport()->width());
        // The third row's bottom lies inside the viewport, so every name is fully visible without
        // scrolling.
        QCOMPARE(dlg.sg1->visualRect(dlg.sg1->model()->index(2, 0)).bottom() <
                     dlg.sg1->viewport()->height(),
                 true);
    }

    void answers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("result");
        // Both ways of accepting choose row 1 ("Sprawy"), which Key_Down selects. Escape and the
        // close box reject, leaving the choice empty.
        QTest::newRow("double click") << "dblclick"
                                      << "Sprawy" << int(QDialog::Accepted);
        QTest::newRow("Enter") << "enter"
                               << "Sprawy" << int(QDialog::Accepted);
        QTest::newRow("Escape") << "escape" << QString() << int(QDialog::Rejected);
        QTest::newRow("close box") << "close" << QString() << int(QDialog::Rejected);
    }
    void answers()
    {
        QFETCH(QString, how);
        QFETCH(QString, chosen);
        QFETCH(int, result);
        Tfm_folders_lst dlg(m_names);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTableWidget *grid = dlg.sg1;
        grid->setFocus();
        // Key_Down moves from row 0, current on opening, to row 1.
        QTest::keyClick(grid, Qt::Key_Down); // to the second row
        if (how == "dblclick") {
            const QPoint p = grid->visualRect(grid->model()->index(1, 0)).center();
            // The view only takes a double click after a press on the same cell, so a single click
            // comes first.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, p); // a real one starts so
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, p);
        } else if (how == "enter") {
            QTest::keyClick(grid, Qt::Key_Return);
        } else if (how == "escape") {
            QTest::keyClick(grid, Qt::Key_Escape);
        } else {
            dlg.close();
        }
        // Every way of answering hides the dialog. Only result() and chosenFolder() tell the ways
        // apart.
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), result);
        QCOMPARE(dlg.chosenFolder(), chosen);
    }

    void emptyListIsSmallAndChoosesNothing()
    {
        Tfm_folders_lst dlg({});
        // With no names, the dialog gets a fixed 250 by 20 size.
        QCOMPARE(dlg.size(), QSize(250, 20));
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // Return with nothing to choose neither closes the dialog nor sets a folder.
        QTest::keyClick(dlg.sg1, Qt::Key_Return);
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.chosenFolder(), QString());
    }
};

QTEST_MAIN(TestFoldersLst)
#include "test_folders_lst.moc"
