// The address book in both modes and the recipients dialog, on a real data database.

#include "../support/ModalWait.h"
#include "../support/TempStorage.h"
#include "forward/MailAddresses.h"
#include "forward/contacts.h"
#include "forward/sendmail.h"
#include "storage/Contacts.h"
#include "storage/Tf1.h"
#include "storage/fvar.h"
#include "uikit/MojDBox.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

QStringList rows(const QTableWidget *g)
{
    QStringList out;
    for (int r = 0; r < g->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < 3; ++c)
            cells << (g->item(r, c) ? g->item(r, c)->text() : QString());
        out << cells.join('|');
    }
    return out;
}

QStringList stored()
{
    QStringList out;
    for (const Contact &c : listcontacts(f1->FDConnection1))
        out << c.name + '|' + c.email;
    return out;
}

QString caption(const QPushButton *b)
{
    return QString(b->text()).remove('&');
}

// A double click as the user makes it: the view only takes it after a press on the same cell.
void doubleClickRow(QTableWidget *g, int row)
{
    // Clicks the centre of the row's first cell. A single click comes first, so the double click
    // lands on a cell the view already has under the mouse.
    const QPoint at = g->visualItemRect(g->item(row, 0)).center();
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, at);
}

// Runs the action on the address book once it is open modally, then closes it.
void onModalBook(std::function<void(Tfm_contacts *)> action)
{
    onModal<Tfm_contacts>(QStringLiteral("the address book"), std::move(action));
}

} // namespace

class TestContacts : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempStorage> m_storage;
    // Each message box call the interceptor caught, in order. The tests read the last entry, or
    // count entries to show that a step raised no box.
    QVector<MojDBoxCall> m_boxes;
    // The answer the interceptor gives back in place of the user. It is reset to mrYes in init, so
    // a test that sets mrNo does not leak it into the next test.
    int m_answer = mrYes;

private Q_SLOTS:
    void init()
    {
        // Each test gets a new temporary storage and a new f1 connected to it. Contacts added in
        // one test therefore never show in another.
        m_storage = std::make_unique<TempStorage>();
        initstorage();
        f1 = new Tf1;
        f1->connectmaindb();
        // skrzynki is emptied so that loaddefaults in sendChecks sees only the one mailbox that
        // test puts in.
        skrzynki.clear();
        m_boxes.clear();
        m_answer = mrYes;
        // No box is shown. The call is recorded and m_answer is returned at once, so no test
        // blocks on a modal message box.
        setMojDBoxInterceptor([this](const MojDBoxCall &call, QMessageBox *) {
            m_boxes.append(call);
            return m_answer;
        });
    }
    void cleanup()
    {
        // Teardown runs in reverse of init: the interceptor is dropped before f1 is deleted, and
        // the storage goes last.
        setMojDBoxInterceptor(nullptr);
        delete f1;
        f1 = nullptr;
        skrzynki.clear();
        m_storage.reset();
    }

    void managingOpensEmptyAndFixedWidth()
    {
        Tfm_contacts d;
        d.show();
        QCOMPARE(d.windowTitle(), QString("Książka adresowa"));
        QVERIFY(!d.BitBtn6->isVisible());
        QVERIFY(!d.Panel1->isVisible());
        QCOMPARE(d.minimumWidth(), d.maximumWidth());
        QCOMPARE(d.minimumHeight(), 400);
        QVERIFY(d.maximumHeight() > 400);
        // An empty book still shows one blank row. The three empty cells come back as "||" because
        // rows() turns a missing item into an empty string.
        QCOMPARE(rows(d.sg1), QStringList({"||"}));
        QVERIFY(d.sg1->isColumnHidden(2));
        QCOMPARE(d.sg1->horizontalHeaderItem(0)->text(), QString("Nazwa"));
        QCOMPARE(d.sg1->horizontalHeaderItem(1)->text(), QString("Email"));

        // Nothing to edit or delete in the empty row.
        d.BitBtn5Click();
        // With only the blank row, edit and delete do nothing. The panel stays hidden and no
        // confirmation box is asked.
        d.BitBtn4Click();
        QVERIFY(!d.Panel1->isVisible());
        QVERIFY(m_boxes.isEmpty());
    }

    void addEditDelete()
    {
        Tfm_contacts d;
        d.show();

        d.BitBtn3->click();
        QVERIFY(d.Panel1->isVisible());
        QCOMPARE(caption(d.BitBtn1), QString("Dodaj"));
        // The surrounding spaces and the parentheses are stripped on save, so this name is stored
        // as "Kowalski Jan".
        d.led1->setText("  Kowalski (Jan) ");
        d.led2->setText("jan@example.pl");
        d.BitBtn1->click();
        QVERIFY(!d.Panel1->isVisible());

        d.BitBtn3->click();
        d.led1->setText("Łucja Nowak");
        d.led2->setText("Łucja <l@example.pl>");
        d.BitBtn1->click();
        // Hidden column 2 holds 1 and 2 in the order of adding. The second name comes back wrapped
        // in double quotes, and its address keeps its own display name.
        QCOMPARE(rows(d.sg1), QStringList({"Kowalski Jan|jan@example.pl|1",
                                           "\"Łucja Nowak\"|Łucja <l@example.pl>|2"}));

        // An invalid address: the box, the cleaned name kept, focus on the address, no save.
        d.BitBtn3->click();
        d.led1->setText("Ewa, Nowa");
        d.led2->setText("ewa@example");
        // The save is refused with an error box. The name is still cleaned ("Ewa, Nowa" becomes
        // "Ewa Nowa"), and stored() still counting two proves nothing was written.
        d.BitBtn1->click();
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.at(0).msg, QString("Błędny adres email"));
        QCOMPARE(m_boxes.at(0).caption, QString("Błąd"));
        QCOMPARE(d.led1->text(), QString("Ewa Nowa"));
        QCOMPARE(d.focusWidget(), d.led2);
        QVERIFY(d.Panel1->isVisible());
        QCOMPARE(stored().size(), 2);

        // Esc abandons the edit and keeps the book open.
        QTest::keyClick(d.led2, Qt::Key_Escape);
        QVERIFY(!d.Panel1->isVisible());
        QVERIFY(d.isVisible());
        // editmode going back to 0 shows the edit is over, not merely hidden.
        QCOMPARE(d.editmode, 0);

        // A double click edits in this mode; the save goes to the loaded contact even when
        // another row is selected meanwhile.
        doubleClickRow(d.sg1, 0);
        QVERIFY(d.Panel1->isVisible());
        QCOMPARE(caption(d.BitBtn1), QString("Zapisz"));
        QCOMPARE(d.led1->text(), QString("Kowalski Jan"));
        // Moving the selection to row 1 before saving must not redirect the save. The stored list
        // shows that row 0's contact got the new address.
        d.sg1->setCurrentCell(1, 0);
        d.led2->setText("jk@example.pl");
        d.BitBtn1->click();
        QCOMPARE(stored(), QStringList({"Kowalski Jan|jk@example.pl",
                                        "\"Łucja Nowak\"|Łucja <l@example.pl>"}));

        // "Nowy", "Usuń" on another row answered No, then "Dodaj".
        d.BitBtn3->click();
        d.led1->setText("Ewa");
        d.led2->setText("ewa@example.pl");
        d.sg1->setCurrentCell(1, 0);
        // The delete confirmation is answered No. The typed "Ewa" entry stays in the open panel.
        m_answer = mrNo;
        d.BitBtn4->click();
        const MojDBoxCall ask = m_boxes.last();
        // The question lists the selected row's name and address, each on its own line after a
        // blank line, all joined with CRLF.
        QCOMPARE(ask.msg, QString("Czy na pewno chcesz usunąć poniższy email?\r\n\r\n"
                                  "\"Łucja Nowak\"\r\nŁucja <l@example.pl>"));
        QCOMPARE(ask.caption, QString("Potwierdzenie"));
        QCOMPARE(ask.buttons, TMsgDlgButtons(mbYes | mbNo));
        // No is the default button, so pressing Enter on the question keeps the contact.
        QCOMPARE(ask.defaultButton, mbNo);
        // Saving after the refused delete still adds the new contact, which appears as row 3.
        d.BitBtn1->click();
        QCOMPARE(rows(d.sg1),
                 QStringList({"Kowalski Jan|jk@example.pl|1",
                              "\"Łucja Nowak\"|Łucja <l@example.pl>|2", "Ewa|ewa@example.pl|3"}));

        m_answer = mrYes;
        d.sg1->setCurrentCell(0, 0);
        // This time the answer is Yes, so row 0 is deleted. The database and the grid both drop to
        // two contacts.
        d.BitBtn4->click();
        QCOMPARE(stored(),
                 QStringList({"\"Łucja Nowak\"|Łucja <l@example.pl>", "Ewa|ewa@example.pl"}));
        QCOMPARE(d.sg1->rowCount(), 2);
    }

    void pickTwoIntoRecipients()
    {
        // The contacts are stored directly through f1's connection before the dialog opens. The
        // book therefore loads them when it is shown.
        addcontact(f1->FDConnection1, "Jan", "jan@example.pl");
        addcontact(f1->FDConnection1, "\"Łucja Nowak\"", "l@example.pl");
        Tfm_sendmail s;
        s.show();
        QCOMPARE(s.windowTitle(), QString("Tarnvel - wysyłanie wiadomości..."));

        // Recorded inside the handler, because once exec returns the book is closed and BitBtn6 is
        // no longer visible.
        bool pickShown = false;
        // The handler must be armed before BitBtn1 is clicked. The click blocks inside the book's
        // modal loop until the handler closes it.
        onModalBook([&](Tfm_contacts *book) {
            pickShown = book->BitBtn6->isVisible();
            book->sg1->setCurrentCell(0, 0);
            book->BitBtn6->click();
        });
        s.BitBtn1->click();
        QVERIFY(pickShown);
        // mode() reports 1 for a book opened from the To button and 2 for one opened from the Cc
        // button.
        QCOMPARE(s.contacts->mode(), 1);
        QCOMPARE(s.emailtoedit->text(), QString("Jan <jan@example.pl>"));

        // A double click picks while picking.
        onModalBook([](Tfm_contacts *book) { doubleClickRow(book->sg1, 1); });
        s.BitBtn1->click();
        // A second pick is appended after ", " rather than replacing the first.
        QCOMPARE(s.emailtoedit->text(),
                 QString("Jan <jan@example.pl>, \"Łucja Nowak\" <l@example.pl>"));

        // Closed without a pick: Cc keeps its text, only the ends trimmed.
        s.cctoedit->setText(" ;x@example.pl, ");
        onModalBook([](Tfm_contacts *) {});
        s.BitBtn2->click();
        QCOMPARE(s.contacts->mode(), 2);
        QCOMPARE(s.cctoedit->text(), QString("x@example.pl"));
        QCOMPARE(s.decision(), Tfm_sendmail::Decision::Waiting);
    }

    // A contact whose address was typed with a name of its own is picked as one address the
    // dialog accepts and the sender reads as the same address.
    void pickAContactTypedWithItsOwnName()
    {
        addcontact(f1->FDConnection1, "Kopia", "Dział Kopii <kopia@example.pl>");
        // This contact has an empty name, so the pick takes the display name already in its
        // address, "Dział Kopii".
        addcontact(f1->FDConnection1, "", "Dział Kopii <kopia2@example.pl>");
        Tfm_sendmail s;
        s.show();
        for (int row : {0, 1}) {
            onModalBook([row](Tfm_contacts *book) {
                book->sg1->setCurrentCell(row, 0);
                book->BitBtn6->click();
            });
            s.BitBtn1->click();
        }
        QCOMPARE(s.emailtoedit->text(),
                 QString("Kopia <kopia@example.pl>, Dział Kopii <kopia2@example.pl>"));
        QSignalSpy decided(&s, &Tfm_sendmail::decided);
        s.BitBtn5->click();
        // No box appeared, meaning both picked entries passed the syntax check of the To field.
        QCOMPARE(m_boxes.size(), 0);
        QCOMPARE(s.decision(), Tfm_sendmail::Decision::Send);
        QCOMPARE(decided.size(), 1);
        QStringList sent;
        // parseAddressList drops the display names, leaving only the bare addresses.
        for (const MailAddress &a : parseAddressList(s.emailtoedit->text()))
            sent << a.address;
        QCOMPARE(sent, QStringList({"kopia@example.pl", "kopia2@example.pl"}));

        // The shape the old pick made is refused, not sent to a broken address.
        Tfm_sendmail other;
        other.show();
        // An address nested inside another pair of angle brackets is refused with the To syntax
        // error.
        other.emailtoedit->setText("Kopia <Dział Kopii <kopia@example.pl>>");
        other.BitBtn5->click();
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.last().msg,
                 QString("Niepoprawna składnia adresu email w polu \"Obiorca\"."));
        QCOMPARE(other.decision(), Tfm_sendmail::Decision::Waiting);
    }

    // Centred once the layout has given the dialog its size, not at its default size.
    void recipientsDialogIsCentred()
    {
        Tfm_sendmail s;
        s.show();
        // The test waits until the window is exposed so that the frame geometry reflects the size
        // the layout gave it.
        QVERIFY(QTest::qWaitForWindowExposed(&s));
        const QRect area = s.screen()->availableGeometry();
        const QPoint offset = s.frameGeometry().center() - area.center();
        // Up to 2 pixels of total offset is allowed, for example 1 across and 1 down, to absorb
        // rounding when halving odd sizes.
        QVERIFY2(offset.manhattanLength() <= 2,
                 qPrintable(QStringLiteral("dialog %1,%2 %3x%4 on %5x%6")
                                .arg(s.frameGeometry().x())
                                .arg(s.frameGeometry().y())
                                .arg(s.frameGeometry().width())
                                .arg(s.frameGeometry().height())
                                .arg(area.width())
                                .arg(area.height())));
        QCOMPARE(s.size(), s.sizeHint());
    }

    void sendChecks()
    {
        TSkrzynka box;
        box.def_toemail = "a@example.pl; b@example.pl";
        box.def_ccemail = "c@example.pl";
        skrzynki = {box};
        Tfm_sendmail s;
        // loaddefaults(0) copies the first mailbox's default To and Cc into the fields.
        s.loaddefaults(0);
        s.show();
        QCOMPARE(s.emailtoedit->text(), box.def_toemail);
        QCOMPARE(s.cctoedit->text(), box.def_ccemail);

        // The default To uses ';' between addresses and is refused. Focus is moved to the To
        // field.
        s.BitBtn5->click();
        QCOMPARE(m_boxes.last().msg,
                 QString("Niepoprawna składnia adresu email w polu \"Obiorca\"."));
        QCOMPARE(m_boxes.last().caption, QString("Błąd"));
        QCOMPARE(m_boxes.last().buttons, TMsgDlgButtons(mbOK));
        QCOMPARE(s.focusWidget(), s.emailtoedit);

        // BitBtn3 empties the To field, as the "cannot be empty" message that follows shows.
        s.BitBtn3->click();
        s.BitBtn5->click();
        QCOMPARE(m_boxes.last().msg, QString("Pole \"Obiorca\" nie może być puste."));

        s.emailtoedit->setText("a@example.pl, b@example.pl");
        // A trailing comma makes Cc fail even though To is now valid. Focus goes to the Cc field
        // instead.
        s.cctoedit->setText("c@example.pl,");
        s.BitBtn5->click();
        QCOMPARE(m_boxes.last().msg,
                 QString("Niepoprawna składnia adresu email w polu \"Kopa dla\"."));
        QCOMPARE(s.focusWidget(), s.cctoedit);
        QCOMPARE(s.decision(), Tfm_sendmail::Decision::Waiting);
        QCOMPARE(m_boxes.size(), 3);

        QSignalSpy decided(&s, &Tfm_sendmail::decided);
        // After BitBtn4, sending passes without a new box, since the count stays at 3.
        s.BitBtn4->click();
        s.BitBtn5->click();
        QCOMPARE(m_boxes.size(), 3);
        QCOMPARE(s.decision(), Tfm_sendmail::Decision::Send);
        // Deciding to send does not close the window. The later close keeps Send and does not emit
        // decided a second time.
        QVERIFY(s.isVisible());
        s.close(); // the workflow's close at the end of the run
        QCOMPARE(s.decision(), Tfm_sendmail::Decision::Send);
        QCOMPARE(decided.size(), 1);
    }

    void closingBeforeSendingCancels_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("close box") << false;
        QTest::newRow("Esc") << true;
    }
    void closingBeforeSendingCancels()
    {
        QFETCH(bool, escape);
        Tfm_sendmail s;
        s.show();
        QSignalSpy decided(&s, &Tfm_sendmail::decided);
        if (escape)
            QTest::keyClick(s.emailtoedit, Qt::Key_Escape);
        else
            s.close();
        QVERIFY(!s.isVisible());
        // Either way of closing before sending yields Closed, with decided emitted exactly once.
        QCOMPARE(s.decision(), Tfm_sendmail::Decision::Closed);
        QCOMPARE(decided.size(), 1);
    }

    // Every control the keyboard reaches has a name for assistive technology, and Tab leaves
    // the grid.
    void keyboardAndNames()
    {
        Tfm_contacts book;
        book.setPickMode(1, QString());
        book.show();
        // BitBtn3Click opens the edit panel, so its fields are visible and checked as well.
        book.BitBtn3Click();
        Tfm_sendmail s;
        s.show();
        QVERIFY(!book.sg1->tabKeyNavigation());
        for (QWidget *root : {static_cast<QWidget *>(&book), static_cast<QWidget *>(&s)}) {
            for (QWidget *w : root->findChildren<QWidget *>()) {
                // Only widgets visible within their window and reachable by Tab are checked.
                if (!w->isVisibleTo(root) || !(w->focusPolicy() & Qt::TabFocus))
                    continue;
                QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
                // A name made only of '&' or spaces counts as empty. The failure names the
                // widget's class.
                QVERIFY2(a && !a->text(QAccessible::Name).remove('&').trimmed().isEmpty(),
                         qPrintable(w->metaObject()->className()));
            }
        }
    }
};

QTEST_MAIN(TestContacts)
#include "test_contacts.moc"
