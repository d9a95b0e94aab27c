// The real main window on a throwaway storage folder and the real secret store.

#include "app/ErrorBoxes.h"
#include "app/TarnvelApplication.h"
#include "app/Tfm_msglist.h"
#include "browse/FolderTreeView.h"
#include "forward/contacts.h"
#include "forward/mail_cfg.h"
#include "storage/SecretStore.h"
#include "storage/SqlDb.h"
#include "storage/Tf1.h"
#include "storage/UiHooks.h"
#include "storage/fvar.h"
#include "tests/fakes/FakeSecretStore.h"
#include "tests/support/LocalTimeServer.h"
#include "tests/support/ModalWait.h"
#include "tests/support/TempStorage.h"
#include "uikit/GuardedAction.h"
#include "uikit/MojDBox.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <memory>

// Starts the real main window, Tfm_msglist, on a throwaway storage folder and checks first-run
// setup, the restored window layout, and how each kind of damaged or locked storage is reported.
// init routes system boxes, yes/no questions, ShowMessage calls and MojDBox dialogs into lists, so
// no box can block the run. Every system question returns m_resetAnswer, and every MojDBox dialog
// is answered No. Tests that open the window create their own TempStorage first, and cleanup
// resets the interceptor, the secret store override, winstate and skrzynki, so these globals do
// not carry over into the next test. The metatype declaration lets Twinstate serve as a QTest data
// column.
Q_DECLARE_METATYPE(Twinstate)

namespace {

// One recorded system box, question or ShowMessage call. ShowMessage entries carry the caption
// "ShowMessage" and the Information icon, so they can be told apart from real boxes.
struct BoxSeen
{
    QString text, caption;
    SysBoxIcon icon;
};

// Every fatal startup box begins with this line, so tests check the error text that follows it
// with startsWith.
const QString kFatalText = QStringLiteral("Nie można uruchomić aplikacji.\r\n");
const QString kFatalCaption = QStringLiteral("Tarnvel - błąd krytyczny");
// Size of Splitter1 when the window opens at its design size; rows with no saved width expect it.
const QSize kDesignClient(1092, 452);

// One mailbox stored in config.bin, as a user's earlier run left it; nothing in memory.
void storeOneMailbox()
{
    TSkrzynka mailbox;
    mailbox.name = QStringLiteral("Urząd");
    mailbox.keyprv = QStringLiteral("klucz prywatny");
    skrzynki = {mailbox};
    savemailboxes();
    // Emptying the in-memory list means later checks on skrzynki prove the mailbox was read back
    // from config.bin.
    skrzynki.clear();
}

} // namespace

// QtTest runs the slots in declared order, calling init before each test function and cleanup
// after it.
class TestMainWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void firstStart();
    void savedState_data();
    void savedState();
    void panesSurviveLateMaximise();
    void undecryptableStorage_data();
    void undecryptableStorage();
    void lockedSecretStoreIsFatalWithoutReset();
    void damagedDataFileKeepsMailboxes_data();
    void damagedDataFileKeepsMailboxes();
    void failedPurgeStillLoadsMailboxes();
    void layoutLoadErrorStillOpensWindow();
    void uncaughtErrorIsShownAndProgramGoesOn();
    void menuOpensMailSettings();
    void addressBookFromToolBar();

private:
    // Shows the window and waits for the first-run prompt, answered with No.
    void showAndDismissWelcome(Tfm_msglist &window);

    // Its host and port are exported in initTestCase, before any window starts.
    LocalTimeServer m_timeServer;
    QList<BoxSeen> m_boxes;
    QList<BoxSeen> m_questions;
    QList<MojDBoxCall> m_dialogs;
    // The answer every system question gets. It is false by default, and tests set it before
    // FormCreate to accept or decline a reset.
    bool m_resetAnswer = false;
};

void TestMainWindow::initTestCase()
{
    qputenv("TARNVEL_NTP_HOST", m_timeServer.hostAndPort());
}

void TestMainWindow::init()
{
    m_boxes.clear();
    m_questions.clear();
    m_dialogs.clear();
    m_resetAnswer = false;
    // Recording instead of showing keeps startup errors from waiting on a user, and lets tests
    // count them.
    uiHooks().systemBox = [this](const QString &text, const QString &caption, SysBoxIcon icon) {
        m_boxes << BoxSeen{text, caption, icon};
    };
    uiHooks().systemAsk = [this](const QString &text, const QString &caption, SysBoxIcon icon) {
        m_questions << BoxSeen{text, caption, icon};
        return m_resetAnswer;
    };
    uiHooks().showMessage = [this](const QString &text) {
        m_boxes << BoxSeen{text, QStringLiteral("ShowMessage"), SysBoxIcon::Information};
    };
    // Answering No declines the first-run welcome prompt, so the mailbox manager never opens
    // during these tests.
    setMojDBoxInterceptor([this](const MojDBoxCall &call, QMessageBox *) {
        m_dialogs << call;
        return int(mrNo);
    });
}

void TestMainWindow::cleanup()
{
    setMojDBoxInterceptor(nullptr);
    // Drops any replacement store, such as the locked FakeSecretStore used below, before the next
    // test.
    setSecretStore(nullptr);
    winstate = Twinstate();
    skrzynki.clear();
}

void TestMainWindow::showAndDismissWelcome(Tfm_msglist &window)
{
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The welcome prompt is the first MojDBox call; once it is recorded, the delayed startup steps
    // have run and the prompt was answered No.
    QTRY_COMPARE_WITH_TIMEOUT(m_dialogs.size(), 1, 5000);
}

void TestMainWindow::firstStart()
{
    TempStorage storage;
    Tfm_msglist window;
    // FormCreate alone creates both files and stores the 64-character database key in the secret
    // store; no error box appears on a clean folder.
    QVERIFY(window.FormCreate());
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(QFile::exists(storage.configFile()));
    QVERIFY(QFile::exists(storage.dataFile()));
    const SecretReadResult key = secretStore().read(dbkeytarget());
    QCOMPARE(key.status, SecretStatus::Ok);
    QCOMPARE(key.secret.size(), 64);

    window.show();
    QElapsedTimer sinceShown;
    sinceShown.start();
    QTRY_COMPARE_WITH_TIMEOUT(m_dialogs.size(), 1, 5000);
    // The prompt is shown after a delay: at least 150 ms must pass between show and its
    // appearance.
    QVERIFY2(sinceShown.elapsed() >= 150, qPrintable(QString::number(sinceShown.elapsed())));
    const MojDBoxCall &welcome = m_dialogs.first();
    QCOMPARE(welcome.msg,
             QStringLiteral("Brak skonfigurowanych skrzynek e-doręczeń.\r\n\r\nCzy chcesz teraz "
                            "otworzyć okno zarządzania skrzynkami,\r\naby dodać pierwszą "
                            "skrzynkę?"));
    QCOMPARE(welcome.caption, QStringLiteral("Witaj w Tarnvel"));
    QCOMPARE(welcome.type, mtInformation);
    QCOMPARE(welcome.buttons, TMsgDlgButtons(mbYes | mbNo));
    QCOMPARE(welcome.defaultButton, mbYes);

    // Design size, with the upper pane cut back so that 200 pixels stay below it.
    QCOMPARE(window.Splitter1->size(), kDesignClient);
    QCOMPARE(window.pl_folders->width(), 256);
    // 452 - 3 - 200 = 249: the design client height less 3 and less the 200 pixels kept for the
    // lower pane, the same rule savedState and panesSurviveLateMaximise apply.
    QCOMPARE(window.pl_topbk->height(), 452 - 3 - 200);
    QCOMPARE(window.ListView1->width(), 0);
    QCOMPARE(window.windowTitle(), QStringLiteral("Tarnvel"));
    for (QAction *action : window.ToolBar1->actions())
        QVERIFY2(!window.ToolBar1->widgetForAction(action)->accessibleName().isEmpty(),
                 qPrintable(action->objectName()));
    // The publisher's link is the bar's last item, at its right end, in bold.
    QMenuBar *bar = window.menuBar();
    QCOMPARE(bar->actions().constLast(), window.miInfo);
    QCOMPARE(window.miInfo->text(), QStringLiteral("www.tarnvel.example.pl"));
    // Within 12 pixels of the bar's right edge counts as right-aligned.
    QVERIFY(bar->actionGeometry(window.miInfo).right() > bar->width() - 12);
    QVERIFY(window.miInfo->font().bold());

    // Dragging the splitter so that less than 200 pixels would stay below is refused.
    QWidget *handle = window.Splitter1->handle(1);
    const QPoint start = handle->rect().center();
    const QPoint startGlobal = handle->mapToGlobal(start);
    // Press at the handle's centre, move 150 pixels down, release. sendEvent delivers each event
    // at once, so the checks below see the final sizes. Moving the split 150 down from 249 would
    // leave the lower pane about 50 pixels, which the window must refuse.
    QMouseEvent press(QEvent::MouseButtonPress, start, startGlobal, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    const QPoint end = start + QPoint(0, 150);
    QMouseEvent move(QEvent::MouseMove, end, handle->mapToGlobal(end), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, end, handle->mapToGlobal(end), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
    QVERIFY(window.pl_msg->height() >= 200);
    QVERIFY(window.pl_topbk->height() + 3 + window.pl_msg->height() <= kDesignClient.height());

    // The prompt does not come back during this run.
    QTest::qWait(600);
    // After 600 ms still only one prompt, and the timer that showed it has been released.
    QCOMPARE(m_dialogs.size(), 1);
    QVERIFY(!window.welcome_timer);

    // Closing saves the layout.
    window.resize(1000, 640);
    window.Splitter2->setSizes({300, 700});
    // QTRY because the splitter follows the window resize only once the layout has run.
    QTRY_COMPARE(window.Splitter1->width(), 1000);
    const int upper = window.pl_topbk->height();
    const int folders = window.pl_folders->width();
    window.close();
    // Emptying winstate before loadwinstate makes the checks read what close wrote to the file;
    // state 0 means normal.
    winstate = Twinstate();
    loadwinstate();
    QCOMPARE(winstate.wnd_width, 1000);
    QCOMPARE(winstate.wnd_height, 640);
    QCOMPARE(winstate.wnd_state, 0);
    QCOMPARE(winstate.spl1_pos, upper);
    QCOMPARE(winstate.spl2_pos, folders);
}

void TestMainWindow::savedState_data()
{
    QTest::addColumn<Twinstate>("saved");
    QTest::addColumn<QSize>("expectedSize"); // of the window, or of the client area at 0
    QTest::addColumn<int>("expectedUpper");  // -1: as high as leaves 200 for the lower pane
    QTest::addColumn<int>("expectedFolders");
    QTest::newRow("width 0 keeps the design")
        << Twinstate{0, 0, 0, 400, 400} << kDesignClient << 249 << 256;
    QTest::newRow("normal") << Twinstate{900, 600, 0, 300, 220} << QSize(900, 600) << 300 << 220;
    // A saved minimised state (1) opens as a normal window at the saved size.
    QTest::newRow("minimised opens normal")
        << Twinstate{900, 600, 1, 300, 220} << QSize(900, 600) << 300 << 220;
    // An invalid expected size marks the maximised row; the check then compares the normal
    // geometry with the design size.
    QTest::newRow("maximised") << Twinstate{900, 600, 2, 300, 220} << QSize() << 300 << 220;
    // Upper 400 in a 450-high window would leave less than 200 below, so -1 makes the test compute
    // 450-area height less 3 and 200.
    QTest::newRow("upper pane too high")
        << Twinstate{800, 450, 0, 400, 200} << QSize(800, 450) << -1 << 200;
}

void TestMainWindow::savedState()
{
    QFETCH(Twinstate, saved);
    QFETCH(QSize, expectedSize);
    QFETCH(int, expectedUpper);
    QFETCH(int, expectedFolders);
    TempStorage storage;
    initstorage();
    savewinstate(saved.wnd_width, saved.wnd_height, saved.wnd_state, saved.spl1_pos,
                 saved.spl2_pos);

    Tfm_msglist window;
    QVERIFY(window.FormCreate());
    // Taken before show, so the maximised row can show the saved 900x600 was not used as the
    // normal geometry.
    const QSize designWindow = window.size();
    showAndDismissWelcome(window);
    if (!expectedSize.isValid()) {
        QVERIFY(window.isMaximized());
        QCOMPARE(window.normalGeometry().size(), designWindow);
    } else if (saved.wnd_width == 0) {
        QCOMPARE(window.Splitter1->size(), expectedSize);
    } else {
        QCOMPARE(window.size(), expectedSize);
        QVERIFY(!window.isMaximized());
    }
    if (expectedUpper < 0)
        expectedUpper = window.Splitter1->height() - 3 - 200;
    QCOMPARE(window.pl_topbk->height(), expectedUpper);
    QCOMPARE(window.pl_msg->height(), window.Splitter1->height() - 3 - expectedUpper);
    QCOMPARE(window.pl_folders->width(), expectedFolders);
}

// A window manager maximises a window only after it was shown; the saved upper pane, too high
// for the design size, must come back once the window has grown, not stay cut back.
void TestMainWindow::panesSurviveLateMaximise()
{
    TempStorage storage;
    initstorage();
    savewinstate(900, 500, 0, 600, 220);

    Tfm_msglist window;
    QVERIFY(window.FormCreate());
    window.show();
    // Until the window is first painted, the cut-back upper pane (below 600 at design size) must
    // still be restorable.
    QTRY_VERIFY(window.startupFinished());
    QVERIFY(window.pl_topbk->height() < 600);
    window.resize(1200, 1000);
    // Growing to 1200x1000 brings the saved 600 and 220 back exactly.
    QCOMPARE(window.pl_topbk->height(), 600);
    QCOMPARE(window.pl_folders->width(), 220);
    QTRY_COMPARE_WITH_TIMEOUT(m_dialogs.size(), 1, 5000); // the first-run prompt, answered

    // Once painted, a shrinking window cuts the pane back by the usual rule.
    window.resize(900, 600);
    QCOMPARE(window.pl_topbk->height(), window.Splitter1->height() - 3 - 200);
}

void TestMainWindow::undecryptableStorage_data()
{
    QTest::addColumn<bool>("acceptReset");
    QTest::newRow("reset declined") << false;
    QTest::newRow("reset accepted") << true;
}

void TestMainWindow::undecryptableStorage()
{
    QFETCH(bool, acceptReset);
    TempStorage storage;
    initstorage();
    QFile config(storage.configFile());
    QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // 8192 bytes of 'x' cannot be read as an encrypted database, so startup must ask about a
    // reset.
    const QByteArray garbage(8192, 'x');
    config.write(garbage);
    config.close();
    m_resetAnswer = acceptReset;

    Tfm_msglist window;
    const bool started = window.FormCreate();
    // Exactly one question is asked, whichever answer is given.
    QCOMPARE(m_questions.size(), 1);
    QCOMPARE(m_questions.first().caption, QStringLiteral("Tarnvel - blad deszyfrowania"));
    if (acceptReset) {
        QVERIFY(started);
        QVERIFY(m_boxes.isEmpty());
        QVERIFY(QFile::exists(storage.dataFile()));
        QFile fresh(storage.configFile());
        QVERIFY(fresh.open(QIODevice::ReadOnly));
        // Accepting replaces the config file with a fresh one and starts with no error box.
        QVERIFY(fresh.readAll() != garbage);
        return;
    }
    QVERIFY(!started);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().caption, kFatalCaption);
    QCOMPARE(m_boxes.first().icon, SysBoxIcon::Error);
    QVERIFY2(m_boxes.first().text.startsWith(kFatalText + "file is encrypted or is not a database"),
             qPrintable(m_boxes.first().text));
    // Declining leaves the files as they were.
    QVERIFY(config.open(QIODevice::ReadOnly));
    QCOMPARE(config.readAll(), garbage);
}

void TestMainWindow::lockedSecretStoreIsFatalWithoutReset()
{
    TempStorage storage;
    initstorage(); // intact files under the real key
    // The files are intact; only the secret store refuses. No reset is offered, and the config
    // file is left in place.
    auto locked = std::make_unique<FakeSecretStore>();
    locked->locked = true;
    setSecretStore(std::move(locked));

    Tfm_msglist window;
    QVERIFY(!window.FormCreate());
    QVERIFY(m_questions.isEmpty());
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().caption, kFatalCaption);
    QVERIFY2(m_boxes.first().text.startsWith(kFatalText + "Systemowy magazyn haseł"),
             qPrintable(m_boxes.first().text));
    QVERIFY(QFile::exists(storage.configFile()));
}

void TestMainWindow::damagedDataFileKeepsMailboxes_data()
{
    QTest::addColumn<bool>("recreate");
    QTest::newRow("recreating declined") << false;
    QTest::newRow("recreating accepted") << true;
}

void TestMainWindow::damagedDataFileKeepsMailboxes()
{
    QFETCH(bool, recreate);
    TempStorage storage;
    initstorage();
    storeOneMailbox();
    QFile data(storage.dataFile());
    QVERIFY(data.open(QIODevice::WriteOnly));
    const QByteArray garbage(8192, 'x');
    data.write(garbage);
    data.close();
    QFile config(storage.configFile());
    QVERIFY(config.open(QIODevice::ReadOnly));
    const QByteArray configBytes = config.readAll();
    config.close();
    // Read before startup, so the checks can prove the key was left unchanged.
    const QString key = getdbkey();
    m_resetAnswer = recreate;

    Tfm_msglist window;
    const bool started = window.FormCreate();
    QCOMPARE(m_questions.size(), 1);
    QCOMPARE(m_questions.first().caption, QStringLiteral("Tarnvel - uszkodzona baza danych"));
    // Whatever the answer, the config file and the key stay as they were; only the data file may
    // be replaced.
    QVERIFY(config.open(QIODevice::ReadOnly));
    QCOMPARE(config.readAll(), configBytes);
    QCOMPARE(secretStore().read(dbkeytarget()).secret, key);
    QVERIFY(data.open(QIODevice::ReadOnly));
    if (!recreate) {
        QVERIFY(!started);
        QCOMPARE(data.readAll(), garbage);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.first().text, kFatalText + "file is encrypted or is not a database");
        return;
    }
    QVERIFY(started);
    QVERIFY(data.readAll() != garbage);
    QVERIFY(m_boxes.isEmpty());
    // The mailbox in config.bin survives recreating the data file, private key included.
    QCOMPARE(skrzynki.size(), 1);
    QCOMPARE(skrzynki.first().keyprv, QStringLiteral("klucz prywatny"));
}

// Another instance writing to the data file makes the purge wait and fail; the mailboxes must
// load all the same, or the user is told that none exist.
void TestMainWindow::failedPurgeStillLoadsMailboxes()
{
    TempStorage storage;
    initstorage();
    storeOneMailbox();
    savewinstate(900, 600, 0, 300, 220);
    Tf1().connectmaindb(); // the data file with its tables, from that earlier run
    SqlDb other;
    other.open(storage.dataFile(), getdbkey());
    // BEGIN IMMEDIATE keeps a write lock on the data file from a second connection, so the
    // window's purge fails with "database is locked".
    other.execScript(QStringLiteral("BEGIN IMMEDIATE;"));

    Tfm_msglist window;
    QVERIFY(window.FormCreate());
    // Closing only after FormCreate keeps the lock held through the whole startup.
    other.close();
    QCOMPARE(m_boxes.size(), 1);
    // The lock is reported in a plain Tarnvel box; startup still succeeds, loads the mailbox and
    // applies the saved size.
    QCOMPARE(m_boxes.first().text, QStringLiteral("database is locked"));
    QCOMPARE(m_boxes.first().caption, QStringLiteral("Tarnvel"));
    QCOMPARE(skrzynki.size(), 1);
    QCOMPARE(skrzynki.first().name, QStringLiteral("Urząd"));
    QCOMPARE(window.size(), QSize(900, 600));
}

void TestMainWindow::layoutLoadErrorStillOpensWindow()
{
    TempStorage storage;
    initstorage();
    savewinstate(900, 600, 0, 300, 220);
    {
        SqlDb db;
        db.open(configfile, getdbkey());
        // A non-numeric value in the winstate row makes loading the layout fail while the config
        // file itself stays readable.
        db.exec(QStringLiteral("UPDATE config SET config_value = 'szeroko' "
                               "WHERE config_type = 'winstate'"));
    }

    Tfm_msglist window;
    QVERIFY(window.FormCreate());
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().caption, QStringLiteral("Tarnvel"));
    QCOMPARE(m_boxes.first().icon, SysBoxIcon::Error);
    // The error names the bad value, and the window still opens at its design size.
    QVERIFY(m_boxes.first().text.contains(QStringLiteral("szeroko")));
    showAndDismissWelcome(window);
    QCOMPARE(window.Splitter1->size(), kDesignClient);
}

void TestMainWindow::uncaughtErrorIsShownAndProgramGoesOn()
{
    bool after = false;
    // An action connected as the program connects its actions: through guarded().
    QTimer::singleShot(0, guarded([] { throw StorageError(QStringLiteral("Dysk pełny")); }));
    // The later timer firing proves the event loop kept running after the exception.
    QTimer::singleShot(20, [&after] { after = true; });
    QTRY_VERIFY(after);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().text, QStringLiteral("Dysk pełny"));
    QCOMPARE(m_boxes.first().caption, QStringLiteral("Tarnvel"));
}

// "Serwer poczty email" opens the SMTP settings modally over the window, showing the stored
// settings.
void TestMainWindow::menuOpensMailSettings()
{
    TempStorage storage;
    initstorage();
    storeOneMailbox();
    Tfm_msglist window;
    QVERIFY(window.FormCreate());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Set in memory after FormCreate, so the dialog must show the in-memory settings, not the
    // file's.
    smtpcfg.host = QStringLiteral("smtp.urzad.pl");

    QString shownHost;
    QWidget *parent = nullptr;
    // The callback records what the dialog shows and its parent; trigger returns only after the
    // modal dialog is closed, so both are filled in by the checks.
    onModal<Tfm_mailcfg>(QStringLiteral("the mail server settings"), [&](Tfm_mailcfg *dialog) {
        shownHost = dialog->HostEdit->text();
        parent = dialog->parentWidget();
    });
    QVERIFY(window.Serwerpocztyemail1->isEnabled());
    window.Serwerpocztyemail1->trigger();
    QCOMPARE(shownHost, QStringLiteral("smtp.urzad.pl"));
    QCOMPARE(parent, &window);
    // cleanup does not reset smtpcfg, so this test clears it itself.
    skrzynki.clear();
    smtpcfg = Tsmtpcfg();
}

// The tool bar opens the address book for managing, beside a window that stays usable.
void TestMainWindow::addressBookFromToolBar()
{
    TempStorage storage;
    Tfm_msglist window;
    QVERIFY(window.FormCreate());
    showAndDismissWelcome(window);
    QVERIFY(window.btn_contacts->isEnabled());
    window.btn_contacts->trigger();
    // The address book is created as a child of the window, shown non-modal in mode 0, with
    // BitBtn6 hidden.
    auto *book = window.findChild<Tfm_contacts *>();
    QVERIFY(book);
    QVERIFY(book->isVisible());
    QVERIFY(!book->isModal());
    QCOMPARE(book->mode(), 0);
    QVERIFY(!book->BitBtn6->isVisible());
    book->close();
}

int main(int argc, char **argv)
{
    // The program's own application object is built before any test, in place of QTEST_MAIN.
    TarnvelApplication app(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_mainwindow.moc"
