// Start-up, shutdown, pane bounds and the shell's menu items of the main window.

#include "app/Tfm_msglist.h"
#include "forward/ForwardRun.h"

#include "app/ErrorBoxes.h"
#include "app/PaneRules.h"
#include "forward/mail_cfg.h"
#include "mailboxes/mb_list.h"
#include "service/HttpExecutor.h"
#include "shell/USplash.h"
#include "shell/UnitAbout.h"
#include "storage/MailboxIdentity.h"
#include "storage/Tf1.h"
#include "storage/fvar.h"
#include "uikit/AppInfo.h"
#include "uikit/GuardedAction.h"
#include "uikit/MojDBox.h"
#include "uikit/ScreenPlacement.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QWindow>

namespace {

constexpr int kWelcomeInterval = 200;

const QString &fatalStartText()
{
    static const QString text = QStringLiteral("Nie można uruchomić aplikacji.\r\n");
    return text;
}
const QString &fatalStartCaption()
{
    static const QString text = QStringLiteral("Tarnvel - błąd krytyczny");
    return text;
}

void showFatalStartError(const QString &message)
{
    showSystemBox(fatalStartText() + message, fatalStartCaption(), SysBoxIcon::Error);
}

} // namespace

int Tfm_msglist::clientHeight() const
{
    return Splitter1->height();
}

void Tfm_msglist::setUpperPaneHeight(int height)
{
    const int lower = std::max(0, clientHeight() - Splitter1->handleWidth() - height);
    Splitter1->setSizes({height, lower});
}

void Tfm_msglist::setFolderPaneWidth(int width)
{
    const int rest = std::max(0, Splitter2->width() - Splitter2->handleWidth() - width);
    Splitter2->setSizes({width, rest});
}

bool Tfm_msglist::FormCreate()
{
    appversion = getappversion();

    centreOnScreen(this, ScreenArea::WorkArea);
    pl_topbk->setMinimumHeight(PaneRules::upperPaneMinHeight);

    // A picture that cannot be loaded costs only the splash screen, never the start.
    try {
        auto *splash = new TfrmSplash(this);
        frmSplash = splash;
        splash->show();
    } catch (const std::exception &error) {
        qWarning("Tarnvel: no splash screen: %s", error.what());
    }

    miInfo->setText(AppInfo::publisherCaption);
    RightJustifyMenuItem(menuBar(), miInfo);
    menuBar()->update();
    resizeToDesign(); // the bold item at the right end may have made the menu bar taller

    // Which failure may cost the user data is decided by the storage; here it is only shown.
    try {
        startstorage();
    } catch (const std::exception &error) {
        showFatalStartError(errorMessage(error));
        return false;
    }

    // A cache left unpurged is purged next time; the mailboxes must load regardless.
    try {
        f1->purgecache();
    } catch (const std::exception &error) {
        showDefaultErrorBox(errorMessage(error));
    }
    try {
        loadconfig();
        loadwinstate();
        if (winstate.wnd_width > 0) {
            if (winstate.wnd_state == 2)
                setWindowState(windowState() | Qt::WindowMaximized);
            else
                resize(winstate.wnd_width, winstate.wnd_height);
            // The centre for the size the window really opens with.
            centreOnScreen(this, ScreenArea::WorkArea);
        }
    } catch (const std::exception &error) {
        showDefaultErrorBox(errorMessage(error));
    }
    return true;
}

void Tfm_msglist::FormShow()
{
    treestate.clear();
    definemaingrid();
    timeoffset = gettimeoffset();
    if (m_closing)
        return; // closed during the wait: nothing left to show
    refresh_folders(false);

    Splitter4->setSizes({Splitter4->width(), 0});

    if (skrzynki.isEmpty() && !welcome_timer) {
        welcome_timer = new QTimer(this);
        welcome_timer->setObjectName(QStringLiteral("welcome_timer"));
        welcome_timer->setInterval(kWelcomeInterval);
        connect(welcome_timer, &QTimer::timeout, this, guarded([this] { welcome_timerTimer(); }));
        welcome_timer->start();
    }

    if (winstate.wnd_width > 0) {
        setUpperPaneHeight(winstate.spl1_pos);
        setFolderPaneWidth(winstate.spl2_pos);
        FixSplitterPosition();
    }
}

void Tfm_msglist::FormClose()
{
    int state = 0;
    if (isMaximized())
        state = 2;
    else if (isMinimized())
        state = 1;
    const QRect normal = normalGeometry();
    savewinstate(normal.width(), normal.height(), state, pl_topbk->height(), pl_folders->width());
}

void Tfm_msglist::FixSplitterPosition()
{
    const int height = PaneRules::fixedUpperPaneHeight(pl_topbk->height(), clientHeight(),
                                                       Splitter1->handleWidth());
    if (height != pl_topbk->height())
        setUpperPaneHeight(height);
}

void Tfm_msglist::FormResize()
{
    FixSplitterPosition();
    const int lower = PaneRules::fixedLowerPaneHeight(
        pl_msg->height(), clientHeight(), pl_topbk->minimumHeight(), Splitter1->handleWidth());
    if (lower != pl_msg->height())
        setUpperPaneHeight(clientHeight() - Splitter1->handleWidth() - lower);
}

bool Tfm_msglist::Splitter1CanResize(int NewSize) const
{
    return PaneRules::splitterCanResize(NewSize, clientHeight(), Splitter1->handleWidth());
}

void Tfm_msglist::Panel2Resize()
{
    const int width = PaneRules::headerFieldWidth(Panel2->width());
    for (QLineEdit *edit : {el_temat, el_od, el_do})
        edit->resize(width, edit->height());
}

void Tfm_msglist::welcome_timerTimer()
{
    if (frmSplash)
        return; // asked once the splash screen has gone: never hidden behind it
    welcome_timer->stop();
    welcome_timer->deleteLater();
    welcome_timer = nullptr;

    raise();
    activateWindow();
    QCoreApplication::processEvents();
    if (!skrzynki.isEmpty())
        return;

    const int answer = MojDBox(
        QStringLiteral("Brak skonfigurowanych skrzynek e-doręczeń.\r\n\r\nCzy chcesz teraz "
                       "otworzyć okno zarządzania skrzynkami,\r\naby dodać pierwszą skrzynkę?"),
        QStringLiteral("Witaj w Tarnvel"), mtInformation, mbYes | mbNo, mbYes);
    if (answer == mrYes)
        openMailboxList();
}

void Tfm_msglist::openMailboxList()
{
    if (mailboxchangerefused())
        return;
    const QStringList before = mailboxaddresses(skrzynki);
    {
        Tfm_mblist1 dlg(this);
        dlg.exec();
    }
    loadconfig();
    mailboxeschanged(before);
    refresh_folders(false);
}

void Tfm_msglist::Timer1Timer()
{
    Timer1->stop();
    timeblock = false;
}

void Tfm_msglist::Skrzynkiedorcze1Click()
{
    openMailboxList();
}

void Tfm_msglist::Serwerpocztyemail1Click()
{
    Tfm_mailcfg dlg(this);
    dlg.exec();
}

void Tfm_msglist::oprogramie1Click()
{
    TFormAbout::ShowAbout(this);
}

void Tfm_msglist::PomocClick()
{
    OpenURL(AppInfo::documentationUrl);
}

void Tfm_msglist::miInfoClick()
{
    OpenURL(AppInfo::publisherUrl);
}

void Tfm_msglist::OpenURL(const QString &URL)
{
    QDesktopServices::openUrl(QUrl(URL));
}

void Tfm_msglist::memoAppend(const QString &text)
{
    // The status bar says it whatever the pane shows next; its start is enough there, a whole
    // HTML page would not fit. Beside a letter it goes there only, never into the letter's text.
    statusBar()->showMessage(text.simplified().left(300));
    if (!m_memoHoldsLetter)
        Memo1->appendPlainText(text);
}

void Tfm_msglist::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // The start-up requests can take a while: the user should see the window meanwhile, not an
    // empty frame, so they start once the window has been painted.
    QTimer::singleShot(0, this, guarded([this] { formShowWhenPainted(0); }));
}

void Tfm_msglist::formShowWhenPainted(int attempt)
{
    // The window system exposes a new window a little after show(); a window that is never
    // exposed (minimised, a session without a screen) still gets its start-up after a second.
    const QWindow *handle = windowHandle();
    if (!(handle && handle->isExposed()) && attempt < 100 && !m_closing) {
        QTimer::singleShot(10, this,
                           guarded([this, attempt] { formShowWhenPainted(attempt + 1); }));
        return;
    }
    if (!m_closing) {
        repaint();
        FormShow();
    }
    m_startupFinished = true;
}

void Tfm_msglist::closeEvent(QCloseEvent *event)
{
    // A wait in progress (the clock request at start, a request to the service) ends now
    // instead of outliving the window.
    m_closing = true;
    timeblock = false;
    abortPendingRequests();
    // A forward waiting for its recipients ends; one running stops after the message in hand
    // (a submission on the wire is aborted and logged as such).
    if (m_forwardRun)
        m_forwardRun->cancel();
    // A layout that cannot be saved must not keep the user from quitting.
    try {
        FormClose();
    } catch (const std::exception &error) {
        showDefaultErrorBox(errorMessage(error));
    }
    QMainWindow::closeEvent(event);
}

void Tfm_msglist::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}
