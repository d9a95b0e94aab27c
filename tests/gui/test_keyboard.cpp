// The main window and the mailbox dialogs used as a keyboard and a screen reader use them: Tab
// reaches every control that can be used, in reading order, and gets out of every grid and
// multi-line field; each control it reaches has a name to read out and is found among its
// window's accessible objects; the usual keys and the access keys work; Qt's own texts speak
// Polish.

#include "app/TarnvelApplication.h"
#include "app/Tfm_msglist.h"
#include "browse/FolderTreeView.h"
#include "browse/MessageListController.h"
#include "forward/contacts.h"
#include "forward/mail_cfg.h"
#include "forward/sendmail.h"
#include "mailboxes/keysmanager.h"
#include "mailboxes/mb_list.h"
#include "shell/UnitAbout.h"
#include "storage/Tf1.h"
#include "storage/fvar.h"
#include "tests/support/LocalTimeServer.h"
#include "tests/support/ModalWait.h"
#include "tests/support/TempStorage.h"
#include "uikit/LinkLabel.h"
#include "uikit/MojDBox.h"

#include <QAccessible>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

namespace {

QString accessibleName(QObject *object)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QString();
}

QString describe(QWidget *w)
{
    if (!w)
        return QStringLiteral("(no focus)");
    QString text = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        text += QLatin1Char(' ') + w->objectName();
    return text + QStringLiteral(" '") + accessibleName(w) + QLatin1Char('\'');
}

QStringList describeAll(const QList<QWidget *> &widgets)
{
    QStringList out;
    for (QWidget *w : widgets)
        out << describe(w);
    return out;
}

// Widgets of this window (not of its menus or boxes) that would take the focus from Tab.
QList<QWidget *> focusTakers(QWidget *window)
{
    QList<QWidget *> out;
    for (QWidget *w : window->findChildren<QWidget *>())
        if (w->window() == window && !w->focusProxy() && (w->focusPolicy() & Qt::TabFocus))
            out << w;
    return out;
}

// Found by walking down from the window, as a screen reader explores it. The items of lists,
// tables and trees are their content, not controls, and are not searched.
bool inAccessibleTree(QAccessibleInterface *node, QObject *target, int depth = 0)
{
    if (!node || depth > 16)
        return false;
    if (node->object() == target)
        return true;
    const QAccessible::Role role = node->role();
    if (depth > 0 &&
        (role == QAccessible::Table || role == QAccessible::Tree || role == QAccessible::List))
        return false;
    for (int i = 0; i < node->childCount(); ++i)
        if (inAccessibleTree(node->child(i), target, depth + 1))
            return true;
    return false;
}

// Presses Tab on whatever has the focus, from the first control on, until the focus comes back
// to it. A control that keeps the focus ends the walk, named twice.
QStringList walk(QWidget *first, int limit, Qt::KeyboardModifiers modifiers)
{
    first->setFocus(Qt::TabFocusReason);
    QList<QWidget *> seen;
    for (int i = 0; i < limit; ++i) {
        QWidget *at = QApplication::focusWidget();
        seen << at;
        if (!at)
            break;
        QTest::keyClick(at, Qt::Key_Tab, modifiers);
        QWidget *next = QApplication::focusWidget();
        if (next == at)
            seen << next;
        if (next == at || next == first)
            break;
    }
    return describeAll(seen);
}

// Tab and Shift+Tab visit exactly the expected controls, in order and back, and every control
// one can use in the window is among them; each is really shown, has a name, and is seen by
// assistive technology. Multi-line fields keep their text: Tab moved on instead of typing.
void checkKeyboardWalk(QWidget *window, const QList<QWidget *> &expected)
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QList<QPlainTextEdit *> memos = window->findChildren<QPlainTextEdit *>();
    QStringList memoTexts;
    for (QPlainTextEdit *memo : memos)
        memoTexts << memo->toPlainText();

    const int limit = int(expected.size()) + 3;
    QList<QWidget *> backwards{expected.first()};
    for (qsizetype i = expected.size() - 1; i > 0; --i)
        backwards << expected.at(i);
    for (const auto &[modifiers, order] :
         {std::pair{Qt::NoModifier, expected}, std::pair{Qt::ShiftModifier, backwards}}) {
        const QStringList got = walk(expected.first(), limit, modifiers);
        const QStringList want = describeAll(order);
        const QString sep = QStringLiteral("\n    ");
        QVERIFY2(got == want, qPrintable(QStringLiteral("%1Tab walk:%2%3\n  expected:%2%4")
                                             .arg(modifiers ? "Shift+" : "", sep, got.join(sep),
                                                  want.join(sep))));
    }
    for (qsizetype i = 0; i < memos.size(); ++i)
        QCOMPARE(memos.at(i)->toPlainText(), memoTexts.at(i));

    for (QWidget *w : focusTakers(window))
        if (w->isVisible() && w->isEnabled() && !w->rect().isEmpty())
            QVERIFY2(expected.contains(w), qPrintable("Tab never reaches " + describe(w)));
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window);
    for (QWidget *w : expected) {
        QVERIFY2(!w->rect().isEmpty(), qPrintable("Tab stops on a hidden " + describe(w)));
        QVERIFY2(inAccessibleTree(root, w),
                 qPrintable("not in the accessible tree: " + describe(w)));
    }
    // Named also while hidden or disabled: a control can become usable later.
    QList<QWidget *> named = focusTakers(window);
    for (QToolButton *b : window->findChildren<QToolButton *>())
        named << b;
    for (QWidget *w : named)
        QVERIFY2(!accessibleName(w).trimmed().isEmpty(), qPrintable("no name: " + describe(w)));

    // Access keys: every push button has one, and no two buttons share a letter.
    QHash<QKeySequence, QString> taken;
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (!b->isVisible() || b->window() != window || b->text().isEmpty())
            continue;
        const QKeySequence key = QKeySequence::mnemonic(b->text());
        if (qobject_cast<QPushButton *>(b))
            QVERIFY2(!key.isEmpty(), qPrintable("no access key: " + describe(b)));
        if (key.isEmpty())
            continue;
        QVERIFY2(!taken.contains(key), qPrintable(b->text() + " and " + taken.value(key)));
        taken.insert(key, b->text());
    }
}

QStringList plainTexts(const QList<QAbstractButton *> &buttons)
{
    QStringList out;
    for (QAbstractButton *b : buttons)
        out << b->text().remove(QLatin1Char('&'));
    return out;
}

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT

    LocalTimeServer m_timeServer;
    QList<MojDBoxCall> m_boxes;
    QList<QUrl> m_opened;

public Q_SLOTS:
    void openUrl(const QUrl &url) { m_opened << url; }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TARNVEL_NTP_HOST", m_timeServer.hostAndPort());
        QVERIFY2(installPolishQtTexts(), "Qt's Polish texts are not installed");
        // A link must never start a real browser from a test.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
    }
    void init()
    {
        m_boxes.clear();
        m_opened.clear();
        setMojDBoxInterceptor([this](const MojDBoxCall &call, QMessageBox *) {
            m_boxes << call;
            return int(mrNo);
        });
    }
    void cleanup()
    {
        setMojDBoxInterceptor(nullptr);
        skrzynki.clear();
        winstate = Twinstate();
    }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    void mainWindow()
    {
        TempStorage storage;
        Tfm_msglist window;
        QVERIFY(window.FormCreate());
        window.show();
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 5000); // the first-run prompt, answered No
        QCOMPARE(window.ListView1->width(), 0);

        QList<QWidget *> order{window.TreeView1};
        for (QAction *a : {window.btn_refresh, window.btn_forwardsel, window.btn_odbierzsel,
                           window.btn_movesel, window.btn_deletesel, window.btn_contacts})
            order << window.ToolBar1->widgetForAction(a);
        order << window.sg1 << window.el_temat << window.el_od << window.el_do << window.el_dwplyw
              << window.el_ddor << window.el_timeleft << window.Memo1;
        checkKeyboardWalk(&window, order);
        if (QTest::currentTestFailed())
            return;

        // An opened attachment list joins the walk; collapsed again, it leaves it and hands
        // the focus it had to the message text.
        window.Splitter4->setSizes({window.Splitter4->width() - 135, 135});
        QTRY_VERIFY(window.ListView1->width() > 0);
        checkKeyboardWalk(&window, order + QList<QWidget *>{window.ListView1});
        if (QTest::currentTestFailed())
            return;
        window.ListView1->setFocus();
        window.Splitter4->setSizes({window.Splitter4->width(), 0});
        QCOMPARE(QApplication::focusWidget(), window.Memo1);

        // The menu bar is named, and each item in it and in its menus, the publisher's link at
        // the right end included, is an item a screen reader finds and F10 reaches.
        QMenuBar *bar = window.menuBar();
        QAccessibleInterface *barIface = QAccessible::queryAccessibleInterface(bar);
        QVERIFY(!barIface->text(QAccessible::Name).isEmpty());
        QList<QObject *> items;
        for (int i = 0; i < barIface->childCount(); ++i) {
            QAccessibleInterface *item = barIface->child(i);
            items << item->object();
            if (item->role() == QAccessible::Separator)
                continue;
            QVERIFY2(!item->text(QAccessible::Name).isEmpty(), qPrintable(QString::number(i)));
        }
        QVERIFY(items.contains(window.miInfo));
        QAccessibleInterface *menu = QAccessible::queryAccessibleInterface(window.Ustawienia1);
        QCOMPARE(menu->childCount(), 4);
        for (int i = 0; i < menu->childCount(); ++i)
            QVERIFY(menu->child(i)->role() == QAccessible::Separator ||
                    !menu->child(i)->text(QAccessible::Name).isEmpty());
        const QRect info = bar->actionGeometry(window.miInfo);
        QVERIFY2(info.right() > bar->width() - 12, qPrintable(QString::number(info.right())));
        QVERIFY(info.left() > bar->actionGeometry(window.Pomoc).right());
        QVERIFY(window.miInfo->font().bold());
        QFont bold = bar->font();
        bold.setBold(true);
        QVERIFY(info.width() > QFontMetrics(bold).horizontalAdvance(window.miInfo->text()));
    }

    void mainWindowKeys()
    {
        TempStorage storage;
        Tfm_msglist window;
        QVERIFY(window.FormCreate());
        window.show();
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 5000);
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QSignalSpy refresh(window.btn_refresh, &QAction::triggered);
        QSignalSpy trash(window.btn_deletesel, &QAction::triggered);
        window.TreeView1->setFocus();
        QTest::keyClick(window.TreeView1, Qt::Key_F5);
        QCOMPARE(refresh.size(), 1);

        // Delete trashes from the grid, but in a text field it stays the field's key.
        window.el_temat->setFocus();
        QTest::keyClick(window.el_temat, Qt::Key_Delete);
        QCOMPARE(trash.size(), 0);
        window.sg1->setFocus();
        QTest::keyClick(window.sg1, Qt::Key_Delete);
        QCOMPARE(trash.size(), 1);

        QTest::keyClick(window.sg1, Qt::Key_F1);
        QCOMPARE(m_opened, QList<QUrl>{QUrl(QStringLiteral("https://tarnvel.example.pl/pomoc/"))});

        // Alt+U opens the first menu; the arrows then walk the bar to the publisher's link.
        QMenuBar *bar = window.menuBar();
        QTest::keyClick(window.sg1, Qt::Key_U, Qt::AltModifier);
        QTRY_VERIFY(window.Ustawienia1->isVisible());
        QTest::keyClick(window.Ustawienia1, Qt::Key_Right);
        QTRY_COMPARE(bar->activeAction(), window.Pomoc);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(bar->activeAction(), window.miInfo);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(m_opened.size(), 2);
        QCOMPARE(m_opened.last(), QUrl(QStringLiteral("https://tarnvel.example.pl/")));

        QTest::keyClick(window.sg1, Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(!window.isVisible());
        loadwinstate();
        QVERIFY(winstate.wnd_width > 0); // closed the usual way, layout saved
    }

    void mailboxList()
    {
        TempStorage storage;
        initstorage();
        skrzynki = {TSkrzynka(), TSkrzynka()};
        skrzynki[0].name = QStringLiteral("Biuro");
        skrzynki[0].address = QStringLiteral("AE:PL-12345-67890-ABCDE-25");
        skrzynki[1].name = QStringLiteral("Sekretariat");
        skrzynki[1].address = QStringLiteral("AE:PL-98765-43210-FEDCB-20");
        savemailboxes();

        Tfm_mblist1 d;
        d.show();
        checkKeyboardWalk(&d, {d.sg1, d.BitBtn1, d.BitBtn3, d.BitBtn4, d.BitBtn2});
        if (QTest::currentTestFailed())
            return;

        // The arrows still move between the rows, and Alt+U asks about the row chosen.
        d.sg1->setFocus();
        d.sg1->setCurrentCell(0, 2);
        QTest::keyClick(d.sg1, Qt::Key_Down);
        QCOMPARE(d.sg1->currentRow(), 1);
        QTest::keyClick(d.sg1, Qt::Key_U, Qt::AltModifier);
        QTRY_COMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.first().msg, QString::fromUtf8("Czy na pewno chcesz usunąć skrzynkę "
                                                        "\"Sekretariat\"?"));
    }

    void mailboxEditor()
    {
        TForm1 d;
        d.Memo1->setPlainText(QStringLiteral("-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIF\n"));
        d.Memo3->setPlainText(QStringLiteral("-----BEGIN CERTIFICATE REQUEST-----\n"));
        d.show();
        checkKeyboardWalk(&d,
                          {d.Edit10,  d.Edit1,  d.Edit2,  d.Edit3,   d.Edit4,   d.Edit5,  d.Edit6,
                           d.Edit7,   d.Edit8,  d.Edit9,  d.BitBtn5, d.Memo1,   d.Memo2,  d.Memo3,
                           d.BitBtn4, d.Edit11, d.Edit12, d.BitBtn2, d.BitBtn1, d.BitBtn3});
        if (QTest::currentTestFailed())
            return;

        // Alt+W clears the form wherever the focus is, a memo included.
        d.Edit1->setText(QStringLiteral("AE:PL-12345-67890-ABCDE-25"));
        d.Memo2->setFocus();
        QTest::keyClick(d.Memo2, Qt::Key_W, Qt::AltModifier);
        QTRY_VERIFY(d.Edit1->text().isEmpty());
        QVERIFY(d.Memo1->toPlainText().isEmpty());
    }

    // The SMTP settings: every field, the lists and the buttons in reading order; Tab leaves
    // the body header and the help text; the labels' access keys reach their fields.
    void mailSettings()
    {
        Tfm_mailcfg d;
        d.show();
        const QList<QWidget *> order{d.HostEdit,          d.PortEdit,       d.UsernameEdit,
                                     d.PasswordEdit,      d.AuthComboBox,   d.SmtpSslModeCombobox,
                                     d.BtnTestConnection, d.FromEdit,       d.FromDscEdit,
                                     d.SubjectEdit,       d.BodyHeaderMemo, d.Memo2,
                                     d.Button4,           d.Button5,        d.Button6};
        checkKeyboardWalk(&d, order);
        if (QTest::currentTestFailed())
            return;
        for (QLabel *label : d.findChildren<QLabel *>()) {
            QVERIFY2(label->buddy(), qPrintable("no field for " + label->text()));
            QVERIFY2(!QKeySequence::mnemonic(label->text()).isEmpty(),
                     qPrintable("no access key: " + label->text()));
        }
        d.HostEdit->setFocus();
        QTest::keyClick(d.HostEdit, Qt::Key_W, Qt::AltModifier);
        QTRY_COMPARE(QApplication::focusWidget(), d.BodyHeaderMemo);
    }

    // The address book while picking, with its edit panel open, and the recipients dialog.
    void contactsAndRecipients()
    {
        TempStorage storage;
        initstorage();
        if (!f1)
            f1 = new Tf1;
        f1->FDConnection1.close();
        f1->connectmaindb();

        Tfm_contacts book;
        book.setPickMode(1, QString());
        book.show();
        book.BitBtn3Click();
        checkKeyboardWalk(&book, {book.sg1, book.BitBtn3, book.BitBtn5, book.BitBtn4, book.BitBtn6,
                                  book.led1, book.led2, book.BitBtn2, book.BitBtn1});
        if (QTest::currentTestFailed())
            return;
        // Alt+Z reaches the name through its label.
        book.led2->setFocus();
        QTest::keyClick(book.led2, Qt::Key_Z, Qt::AltModifier);
        QTRY_COMPARE(QApplication::focusWidget(), book.led1);
        book.close();

        Tfm_sendmail s;
        s.show();
        checkKeyboardWalk(
            &s, {s.emailtoedit, s.BitBtn1, s.BitBtn3, s.cctoedit, s.BitBtn2, s.BitBtn4, s.BitBtn5});
        f1->FDConnection1.close();
    }

    // The About dialog: the copy button, each link (both legal documents on their own), and
    // "Zamknij"; the logo and the texts are read out but are no Tab stops.
    void aboutDialog()
    {
        TFormAbout d(nullptr);
        d.show();
        const QList<LinkLabel *> legal = d.LinkLabelLegal->findChildren<LinkLabel *>();
        QCOMPARE(legal.size(), 2);
        checkKeyboardWalk(&d, {d.ButtonCopyVersion, d.LabelDocs, d.LabelEmail, d.LabelUpdate,
                               d.LabelWebsite, legal.at(0), legal.at(1), d.ButtonClose});
        if (QTest::currentTestFailed())
            return;
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&d);
        QVERIFY(inAccessibleTree(root, d.ImageLogo));
        QVERIFY(!accessibleName(d.ImageLogo).isEmpty());
        for (QLabel *label : d.findChildren<QLabel *>())
            if (!label->text().isEmpty())
                QVERIFY2(inAccessibleTree(root, label), qPrintable(label->text()));
        d.close();
        // The dialog opens on "Zamknij": Enter closes it.
        TFormAbout fresh(nullptr);
        fresh.show();
        QVERIFY(QTest::qWaitForWindowActive(&fresh));
        QCOMPARE(QApplication::focusWidget(), fresh.ButtonClose);
        QTest::keyClick(fresh.ButtonClose, Qt::Key_Return);
        QVERIFY(!fresh.isVisible());
    }

    // The file dialog the editor opens for the CSR, and the edit menu of a text field, speak
    // Polish whatever the system's language.
    void qtTextsArePolish()
    {
        TForm1 d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QString title;
        QStringList buttons, labels;
        onModal<QFileDialog>(QStringLiteral("the CSR file dialog"), [&](QFileDialog *dialog) {
            title = dialog->windowTitle();
            buttons = plainTexts(dialog->findChild<QDialogButtonBox *>()->buttons());
            for (QLabel *label : dialog->findChildren<QLabel *>())
                labels << label->text().remove(QLatin1Char('&'));
        });
        QTest::mouseClick(d.BitBtn4, Qt::LeftButton);
        QCOMPARE(title, QStringLiteral("Eksportuj certyfikat do pliku CSR"));
        QVERIFY2(buttons.contains(QStringLiteral("Zachowaj")), qPrintable(buttons.join('|')));
        QVERIFY2(buttons.contains(QStringLiteral("Anuluj")), qPrintable(buttons.join('|')));
        QVERIFY2(labels.contains(QStringLiteral("Nazwa pliku:")), qPrintable(labels.join('|')));

        std::unique_ptr<QMenu> menu(d.Edit10->createStandardContextMenu());
        QStringList entries;
        for (QAction *a : menu->actions())
            entries << a->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
        QVERIFY2(entries.contains(QStringLiteral("Wklej")), qPrintable(entries.join('|')));
        QVERIFY2(entries.contains(QStringLiteral("Zaznacz wszystko")),
                 qPrintable(entries.join('|')));
    }
};

int main(int argc, char **argv)
{
    TarnvelApplication app(argc, argv);
    TestKeyboard test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_keyboard.moc"
