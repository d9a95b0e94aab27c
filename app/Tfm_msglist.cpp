/*
 * Builds the main window's widgets and menu bar and wires their handlers. The constructor runs
 * buildLayout, then buildMenus, installs the busy hooks for service waits, runs each area's setup,
 * and only then calls resizeToDesign, whose measurement needs the finished layout; Timer1 is
 * created last. The layout nests splitters: Splitter1 stacks the upper pane over the message pane,
 * Splitter2 splits the upper pane into the folder tree and the toolbar with its grid, and
 * Splitter4 puts the message text beside the attachment list. Every connected handler is wrapped
 * in guarded(), so an error escaping it is shown and the program goes on.
 */
#include "app/Tfm_msglist.h"

#include "app/PaneRules.h"
#include "browse/AttachmentListView.h"
#include "browse/FolderTreeView.h"
#include "service/HttpExecutor.h"
#include "shell/AppIcon.h"
#include "uikit/AppInfo.h"
#include "uikit/BusyWait.h"
#include "uikit/GuardedAction.h"
#include "uikit/Icons.h"

#include <QAction>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QSplitter>
#include <QStyleOptionMenuItem>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Design values of the layout, in pixels.
constexpr int kClientWidth = 1092;
// With kClientWidth, the client area's design size below the menu bar; resizeToDesign and the
// splitter sizes below are computed from it.
constexpr int kClientHeight = 452;
constexpr int kMinWidth = 700;
constexpr int kMinHeight = 400;
constexpr int kUpperHeight = 250;
constexpr int kFolderWidth = 256;
// Serves both as Splitter1's handle width and in the pane-size sum, so the two panes plus the
// handle still add up to the client height when it changes.
constexpr int kSplitterHeight = 3;
constexpr int kHeaderHeight = 72;
constexpr int kRightHeaderWidth = 202;
constexpr int kAttachmentWidth = 135;
// Timer1's period in milliseconds; only the interval is set here.
constexpr int kTimer1Interval = 5000;

// Calls a function after each resize of the watched widget.
class ResizeWatcher : public QObject
{
public:
    ResizeWatcher(QObject *parent, std::function<void()> onResize)
        : QObject(parent), m_onResize(std::move(onResize))
    {
    }
    // Passes every event on through the base filter, so the watched widget still handles its own
    // resize.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            m_onResize();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onResize;
};

QLineEdit *readOnlyField(QWidget *parent, const QString &name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    return edit;
}

// The label's text without its colons becomes the field's screen-reader name, so "Temat:" gives
// "Temat"; setBuddy ties the label to its field.
QLabel *fieldLabel(QWidget *parent, const QString &text, QLineEdit *buddy)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(buddy);
    buddy->setAccessibleName(QString(text).remove(QLatin1Char(':')));
    return label;
}

// Adds one icon-only action to the bar. hint is its tooltip and, when not empty, also its button's
// accessible name; accessibleName is used only for an empty hint.
QAction *toolAction(QToolBar *bar, const QString &name, ToolIcon icon, const QString &hint,
                    const QString &accessibleName)
{
    auto *action = new QAction(toolIcon(icon), hint, bar);
    action->setObjectName(name);
    action->setToolTip(hint);
    bar->addAction(action);
    if (QWidget *button = bar->widgetForAction(action)) {
        button->setAccessibleName(hint.isEmpty() ? accessibleName : hint);
        // Most of these commands exist nowhere else: Tab must reach them.
        button->setFocusPolicy(Qt::TabFocus);
    }
    return action;
}

// Lays the items after the bar's separator out at its right end, and draws the bar's default
// item in bold. A menu bar has no right-justified item of its own, and a widget in its corner
// would be a Tab stop that screen readers never find among the bar's items; this way the item
// is a real one, reached with the arrow keys like the others. Native menu bars ignore the
// style and show it as a plain last item.
class MenuBarStyle : public QProxyStyle
{
public:
    // defaultItem is held by QPointer: once the action is gone, no item is drawn bold.
    explicit MenuBarStyle(QAction *defaultItem) : m_defaultItem(defaultItem) {}

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_DrawMenuBarSeparator)
            return 1; // the separator is never drawn; it only right-aligns what follows
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        // Widens only the default item, by the extra width its text takes in bold. A text 40 px
        // wide in the normal font and 44 px in bold grows the item by 4 px, so the bold text is
        // not clipped.
        if (type == CT_MenuBarItem && widget && isDefaultItem(option)) {
            const QString &text = static_cast<const QStyleOptionMenuItem *>(option)->text;
            const int bold =
                QFontMetrics(boldFont(widget->font())).size(Qt::TextShowMnemonic, text).width();
            result.rwidth() +=
                bold - widget->fontMetrics().size(Qt::TextShowMnemonic, text).width();
        }
        return result;
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element != CE_MenuBarItem || !isDefaultItem(option)) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // save and restore keep the bold font to this one item; the other items are drawn with the
        // painter's font untouched.
        painter->save();
        painter->setFont(boldFont(painter->font()));
        QProxyStyle::drawControl(element, option, painter, widget);
        painter->restore();
    }

private:
    static QFont boldFont(QFont font)
    {
        font.setBold(true);
        return font;
    }
    bool isDefaultItem(const QStyleOption *option) const
    {
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        // The item is recognised by its text, so an item with empty text never matches.
        return item && m_defaultItem && !item->text.isEmpty() &&
               item->text == m_defaultItem->text();
    }

    QPointer<QAction> m_defaultItem;
};

} // namespace

Tfm_msglist::Tfm_msglist(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("fm_msglist"));
    setWindowTitle(AppInfo::title);
    setWindowIcon(applicationIcon());
    buildLayout();
    buildMenus();
    // Every wait for the service marks the program busy: input is refused, not re-entered.
    setRequestWaitHooks(&BusyWait::begin, &BusyWait::end);
    setupFolderTree();
    setupMessageList();
    setupMessageView();
    setupMoving();
    setupForwarding();
    setupHistory();
    resizeToDesign();

    // Created with its interval only; nothing in the constructor starts it.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kTimer1Interval);
    connect(Timer1, &QTimer::timeout, this, guarded([this] { Timer1Timer(); }));
}

Tfm_msglist::~Tfm_msglist() = default;

void Tfm_msglist::buildLayout()
{
    // Splitter1 is the whole client area: the upper pane above it, the message below.
    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(kSplitterHeight);
    // Neither pane can be dragged down to nothing; their minimum heights come from PaneRules.
    Splitter1->setChildrenCollapsible(false);
    setCentralWidget(Splitter1);

    pl_topbk = new QWidget(Splitter1);
    pl_topbk->setObjectName(QStringLiteral("pl_topbk"));
    pl_topbk->setMinimumHeight(PaneRules::upperPaneMinHeight);
    auto *topLayout = new QVBoxLayout(pl_topbk);
    topLayout->setContentsMargins(0, 0, 0, 0);

    Splitter2 = new QSplitter(Qt::Horizontal, pl_topbk);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setChildrenCollapsible(false);
    topLayout->addWidget(Splitter2);

    pl_folders = new QWidget(Splitter2);
    pl_folders->setObjectName(QStringLiteral("pl_folders"));
    pl_folders->setMinimumWidth(PaneRules::folderPaneMinWidth);
    auto *folderLayout = new QVBoxLayout(pl_folders);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    TreeView1 = new FolderTreeView(pl_folders);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    folderLayout->addWidget(TreeView1);

    pl_msglist = new QWidget(Splitter2);
    pl_msglist->setObjectName(QStringLiteral("pl_msglist"));
    pl_msglist->setMinimumWidth(PaneRules::messageListMinWidth);
    auto *listLayout = new QVBoxLayout(pl_msglist);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    ToolBar1 = new QToolBar(pl_msglist);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(32, 32));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar1->setAccessibleName(QStringLiteral("Pasek narzędzi"));
    listLayout->addWidget(ToolBar1);
    // Each tool action gets an object name, an icon and either a tooltip hint or, for btn_movesel
    // and btn_contacts, only an accessible name.
    btn_refresh = toolAction(ToolBar1, QStringLiteral("btn_refresh"), ToolIcon::Refresh,
                             QStringLiteral("Odświerz listę wiadomości"), QString());
    btn_forwardsel = toolAction(ToolBar1, QStringLiteral("btn_forwardsel"), ToolIcon::Forward,
                                QStringLiteral("Przekaż zaznaczone wiadomości"), QString());
    btn_odbierzsel = toolAction(ToolBar1, QStringLiteral("btn_odbierzsel"), ToolIcon::Receive,
                                QStringLiteral("Odbierz zaznaczone wiadomości"), QString());
    // These two have no hint; a screen reader still needs a name for them.
    btn_movesel = toolAction(ToolBar1, QStringLiteral("btn_movesel"), ToolIcon::Move, QString(),
                             QStringLiteral("Przenieś zaznaczone wiadomości do folderu"));
    btn_deletesel = toolAction(ToolBar1, QStringLiteral("btn_deletesel"), ToolIcon::Trash,
                               QStringLiteral("Przenieś do kosza"), QString());
    btn_contacts = toolAction(ToolBar1, QStringLiteral("btn_contacts"), ToolIcon::Contacts,
                              QString(), QStringLiteral("Książka adresowa"));
    // Of the tool actions, only btn_contacts gets its handler in buildLayout.
    connect(btn_contacts, &QAction::triggered, this, guarded([this] { btn_contactsClick(); }));
    // The button that shows the buttons a narrow bar has no room for.
    if (auto *more = ToolBar1->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"))) {
        more->setAccessibleName(QStringLiteral("Więcej przycisków"));
        more->setFocusPolicy(Qt::TabFocus);
    }
    // F5 keeps the default window-wide context, so it refreshes from anywhere in the window,
    // unlike Delete below.
    btn_refresh->setShortcut(QKeySequence(Qt::Key_F5));
    sg1 = new QTableView(pl_msglist);
    sg1->setObjectName(QStringLiteral("sg1"));
    sg1->setAccessibleName(QStringLiteral("Lista wiadomości"));
    // Tab leaves the grid instead of walking its cells, so keyboard users can reach the message
    // pane.
    sg1->setTabKeyNavigation(false);
    listLayout->addWidget(sg1);
    // Delete trashes the messages only where they are chosen: in the grid and on the tool bar,
    // not while the focus is in a text field, where the key keeps its usual meaning.
    btn_deletesel->setShortcut(QKeySequence(QKeySequence::Delete));
    // With this context the shortcut fires only while focus is in a widget carrying the action, or
    // in one of its children: the grid, to which it is added next, and the tool bar that already
    // holds it.
    btn_deletesel->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    sg1->addAction(btn_deletesel);

    Splitter2->addWidget(pl_folders);
    Splitter2->addWidget(pl_msglist);
    // The folder pane keeps its width when the window resizes; the message list takes all of the
    // change.
    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 1);

    pl_msg = new QWidget(Splitter1);
    pl_msg->setObjectName(QStringLiteral("pl_msg"));
    pl_msg->setMinimumHeight(PaneRules::lowerPaneMinHeight);
    auto *msgLayout = new QVBoxLayout(pl_msg);
    msgLayout->setContentsMargins(0, 0, 0, 0);
    msgLayout->setSpacing(0);

    pl_msg_headers = new QWidget(pl_msg);
    pl_msg_headers->setObjectName(QStringLiteral("pl_msg_headers"));
    // A fixed 72 px strip: three 22 px rows spaced 23 px apart fit in it.
    pl_msg_headers->setFixedHeight(kHeaderHeight);
    auto *headerLayout = new QHBoxLayout(pl_msg_headers);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(0);
    msgLayout->addWidget(pl_msg_headers);

    // Panel2 places its fields itself: their width follows the panel (Panel2Resize).
    Panel2 = new QWidget(pl_msg_headers);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    headerLayout->addWidget(Panel2, 1);
    el_temat = readOnlyField(Panel2, QStringLiteral("el_temat"));
    el_od = readOnlyField(Panel2, QStringLiteral("el_od"));
    el_do = readOnlyField(Panel2, QStringLiteral("el_do"));
    const QList<QPair<QString, QLineEdit *>> leftFields = {{QStringLiteral("Temat:"), el_temat},
                                                           {QStringLiteral("Od:"), el_od},
                                                           {QStringLiteral("Do:"), el_do}};
    // Rows start at y 2, 25 and 48, and the last ends at 70, inside the 72 px header. Labels span
    // x 6 to 54 and fields start at 58 with 200 px until Panel2Resize sets their width.
    int y = 2;
    for (const auto &[text, edit] : leftFields) {
        QLabel *label = fieldLabel(Panel2, text, edit);
        label->setGeometry(6, y, 48, 22);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        edit->setGeometry(58, y, 200, 22);
        y += 23;
    }
    Panel2->installEventFilter(new ResizeWatcher(Panel2, [this] { Panel2Resize(); }));

    Panel1 = new QWidget(pl_msg_headers);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // The right header column never gets narrower than 202 px; Panel2, with stretch 1, takes the
    // rest of the strip.
    Panel1->setMinimumWidth(kRightHeaderWidth);
    headerLayout->addWidget(Panel1, 0);
    auto *rightForm = new QFormLayout(Panel1);
    rightForm->setContentsMargins(4, 2, 4, 2);
    rightForm->setVerticalSpacing(1);
    rightForm->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    el_dwplyw = readOnlyField(Panel1, QStringLiteral("el_dwplyw"));
    el_ddor = readOnlyField(Panel1, QStringLiteral("el_ddor"));
    el_timeleft = readOnlyField(Panel1, QStringLiteral("el_timeleft"));
    const QList<QPair<QString, QLineEdit *>> rightFields = {
        {QStringLiteral("Data wpływu:"), el_dwplyw},
        {QStringLiteral("Data doręczenia:"), el_ddor},
        {QStringLiteral("Pozostało (dni):"), el_timeleft}};
    for (const auto &[text, edit] : rightFields) {
        edit->setMinimumWidth(120);
        rightForm->addRow(fieldLabel(Panel1, text, edit), edit);
    }

    Splitter4 = new QSplitter(Qt::Horizontal, pl_msg);
    Splitter4->setObjectName(QStringLiteral("Splitter4"));
    msgLayout->addWidget(Splitter4, 1);
    Memo1 = new QPlainTextEdit(Splitter4);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setAccessibleName(QStringLiteral("Treść wiadomości"));
    // Tab moves focus out of the read-only text instead of being typed into it.
    Memo1->setTabChangesFocus(true);
    ListView1 = new AttachmentListView(Splitter4);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setAccessibleName(QStringLiteral("Załączniki"));
    ListView1->setIconSize(QSize(32, 32));
    // A message without attachments collapses the list to no width: Tab must not stop on a
    // control nobody can see, and must reach it again once it opens.
    ListView1->installEventFilter(new ResizeWatcher(ListView1, [this] {
        const bool open = ListView1->width() > 0;
        ListView1->setFocusPolicy(open ? Qt::StrongFocus : Qt::NoFocus);
        // If focus sat in the list when it folded, it moves to the message text, so it does not
        // stay on a widget nobody can see.
        if (!open && ListView1->hasFocus())
            Memo1->setFocus(Qt::TabFocusReason);
    }));
    Splitter4->addWidget(Memo1);
    Splitter4->addWidget(ListView1);
    Splitter4->setStretchFactor(0, 1);
    Splitter4->setStretchFactor(1, 0);
    // The attachment list gets 135 px and the text 1092 - 135 = 957 px; by the stretch factors,
    // later growth of the window goes to the text.
    Splitter4->setSizes({kClientWidth - kAttachmentWidth, kAttachmentWidth});

    Splitter1->addWidget(pl_topbk);
    Splitter1->addWidget(pl_msg);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    // The upper pane gets 250 px and the message pane 452 - 250 - 3 = 199 px, the handle taking
    // the other 3 px.
    Splitter1->setSizes({kUpperHeight, kClientHeight - kUpperHeight - kSplitterHeight});
    // The folder pane gets 256 px and the message list 1092 - 256 = 836 px.
    Splitter2->setSizes({kFolderWidth, kClientWidth - kFolderWidth});
    // After each drag of Splitter1 the new position is checked with Splitter1CanResize, and
    // FixSplitterPosition is called when it is refused.
    connect(Splitter1, &QSplitter::splitterMoved, this, guarded([this](int pos, int) {
                if (!Splitter1CanResize(pos))
                    FixSplitterPosition();
            }));

    setMinimumSize(kMinWidth, kMinHeight);
}

// Sizes the window so that Splitter1, not the whole window, gets the design 1092 by 452. The first
// resize guesses the extra height from the menu bar's size hint. After activate() lays the widgets
// out, the real extra is height() minus Splitter1's height. Example: with a window 482 high and
// Splitter1 at 450, the extra is 32 and the second resize asks for 484.
void Tfm_msglist::resizeToDesign()
{
    // The design size is that of the client area, below the menu bar.
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    layout()->activate();
    resize(kClientWidth, kClientHeight + height() - Splitter1->height());
}

void Tfm_msglist::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    bar->setAccessibleName(QStringLiteral("Menu główne"));
    // The button that shows the items a narrow bar has no room for.
    if (auto *more = bar->findChild<QToolButton *>(QStringLiteral("qt_menubar_ext_button")))
        more->setAccessibleName(QStringLiteral("Więcej pozycji menu"));

    // The & marks each text's mnemonic letter, so on platforms with mnemonics Alt with U opens
    // this menu.
    Ustawienia1 = bar->addMenu(QStringLiteral("&Ustawienia"));
    Ustawienia1->setObjectName(QStringLiteral("Ustawienia1"));
    Skrzynkiedorcze1 = Ustawienia1->addAction(QStringLiteral("&Skrzynki e-doręczeń"));
    Skrzynkiedorcze1->setObjectName(QStringLiteral("Skrzynkiedorcze1"));
    connect(Skrzynkiedorcze1, &QAction::triggered, this,
            guarded([this] { Skrzynkiedorcze1Click(); }));
    Serwerpocztyemail1 = Ustawienia1->addAction(QStringLiteral("S&erwer poczty email"));
    Serwerpocztyemail1->setObjectName(QStringLiteral("Serwerpocztyemail1"));
    connect(Serwerpocztyemail1, &QAction::triggered, this,
            guarded([this] { Serwerpocztyemail1Click(); }));
    Ustawienia1->addSeparator()->setObjectName(QStringLiteral("N1"));
    oprogramie1 = Ustawienia1->addAction(QStringLiteral("&O programie..."));
    oprogramie1->setObjectName(QStringLiteral("oprogramie1"));
    connect(oprogramie1, &QAction::triggered, this, guarded([this] { oprogramie1Click(); }));

    // Pomoc is an action on the bar itself, with no menu, so choosing it runs PomocClick at once;
    // HelpContents is the platform's help key, F1 on most desktops.
    Pomoc = bar->addAction(QStringLiteral("&Pomoc"));
    Pomoc->setObjectName(QStringLiteral("Pomoc"));
    Pomoc->setShortcut(QKeySequence(QKeySequence::HelpContents));
    connect(Pomoc, &QAction::triggered, this, guarded([this] { PomocClick(); }));

    // Added with no text; MenuBarStyle never treats an item with empty text as the default item.
    miInfo = bar->addAction(QString());
    miInfo->setObjectName(QStringLiteral("miInfo"));
    connect(miInfo, &QAction::triggered, this, guarded([this] { miInfoClick(); }));

    // The menu has no item to end the program; the key every desktop knows does it.
    auto *quit = new QAction(this);
    quit->setObjectName(QStringLiteral("actQuit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The action lives on the window, not in a menu, so its shortcut works whenever the window is
    // active; closing goes through closeEvent like any other close.
    addAction(quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);
}

// Moves AItem to the bar's right end. MenuBarStyle turns the separator inserted before it into a
// right alignment and draws the item bold as the default item.
void Tfm_msglist::RightJustifyMenuItem(QMenuBar *AMainMenu, QAction *AItem)
{
    // Adds the item first when the bar lacks it, so the separator lands before it rather than at
    // the end.
    if (!AMainMenu->actions().contains(AItem))
        AMainMenu->addAction(AItem);
    AMainMenu->insertSeparator(AItem)->setObjectName(QStringLiteral("miInfoSeparator"));
    QFont font = AItem->font();
    font.setBold(true);
    AItem->setFont(font);
    auto *style = new MenuBarStyle(AItem);
    // Parented to the bar so that it is deleted with the bar, since setStyle does not take
    // ownership of the style.
    style->setParent(AMainMenu);
    AMainMenu->setStyle(style);
}
