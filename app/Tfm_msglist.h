#pragma once
// The main window. One class, because so much of the program is its methods; its members for
// each area are defined in Tfm_msglist_<area>.cpp beside this file and stay short: read the
// widgets, call the area's library, apply the result.
//
// Members are plain functions connected with lambdas (no slots), so a member declared for a
// later area costs nothing until it is defined.

#include "browse/AttachmentFiles.h"
#include "browse/AttachmentListView.h"
#include "forward/MessageExport.h"
#include "service/Resources.h"

#include <QIcon>
#include <QJsonArray>
#include <QJsonValue>
#include <QMainWindow>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QSplitter;
class QTableView;
class QTimer;
class QToolBar;
class FolderTreeView;
class MessageListController;
class MessageListModel;
struct TMessageListQuery;
struct MoveItem;
struct TNodeData;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class SntpClient;
struct HttpLimits;
struct HttpResponse;
struct MessageHeaders;
class StagedFile;
class ForwardRun;
struct ForwardTotals;

class Tfm_msglist : public QMainWindow
{
public:
    explicit Tfm_msglist(QWidget *parent = nullptr);
    ~Tfm_msglist() override;

    // ---- start-up, layout, shutdown, menus (Tfm_msglist.cpp, Tfm_msglist_app.cpp) ------
    // FormCreate returns false after a fatal start-up error: the window must not be shown.
    bool FormCreate();
    void FormShow();
    void FormClose();
    void FormResize();
    bool Splitter1CanResize(int NewSize) const;
    void Panel2Resize();
    void FixSplitterPosition();
    void welcome_timerTimer();
    void Timer1Timer();
    void Skrzynkiedorcze1Click();
    void Serwerpocztyemail1Click();
    void oprogramie1Click();
    void PomocClick();
    void miInfoClick();
    void btn_contactsClick();
    void OpenURL(const QString &URL);
    // Places the item at the right end of the menu bar (see the definition for how).
    void RightJustifyMenuItem(QMenuBar *AMainMenu, QAction *AItem);
    // Appends one entry to the message text area (diagnostics of failed requests).
    void memoAppend(const QString &text);
    // True once the start-up work of the first show (FormShow) has run, or was skipped
    // because the window closed first.
    bool startupFinished() const { return m_startupFinished; }

    QWidget *pl_topbk = nullptr;
    QWidget *pl_folders = nullptr;
    FolderTreeView *TreeView1 = nullptr;
    QSplitter *Splitter2 = nullptr;
    QWidget *pl_msglist = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QTableView *sg1 = nullptr;
    QSplitter *Splitter1 = nullptr;
    QWidget *pl_msg = nullptr;
    QWidget *pl_msg_headers = nullptr;
    QWidget *Panel2 = nullptr;
    QWidget *Panel1 = nullptr;
    QLineEdit *el_temat = nullptr;
    QLineEdit *el_od = nullptr;
    QLineEdit *el_do = nullptr;
    QLineEdit *el_dwplyw = nullptr;
    QLineEdit *el_ddor = nullptr;
    QLineEdit *el_timeleft = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QSplitter *Splitter4 = nullptr;
    AttachmentListView *ListView1 = nullptr;
    QAction *btn_refresh = nullptr;
    QAction *btn_forwardsel = nullptr;
    QAction *btn_odbierzsel = nullptr;
    QAction *btn_movesel = nullptr;
    QAction *btn_deletesel = nullptr;
    QAction *btn_contacts = nullptr;
    QMenu *Ustawienia1 = nullptr;
    QAction *Skrzynkiedorcze1 = nullptr;
    QAction *Serwerpocztyemail1 = nullptr;
    QAction *oprogramie1 = nullptr;
    QAction *Pomoc = nullptr;
    QAction *miInfo = nullptr;
    QTimer *welcome_timer = nullptr;
    QTimer *Timer1 = nullptr;
    QMenu *tl1_popupmenu = nullptr;

    // ---- clock offset, token, request executor (Tfm_msglist_service.cpp) ---------------
    int gettimeoffset();
    void IcsTimeClient1Time(qint64 unixSecondsOrZero);
    void get_mboxtoken(int mbox_idx);
    // Returns the parsed answer, or an empty (undefined) value after the failure was shown.
    QJsonValue getrequest(const QString &url, int mbox_idx, const TQueryParams &params,
                          const QString &postget, const QString &body);
    // A GET whose 200 answer goes unparsed into consume as it arrives (attachments); nullopt
    // after a failure was shown as getrequest shows it.
    std::optional<HttpResponse> getrequestraw(const QString &url, int mbox_idx,
                                              const HttpLimits &limits,
                                              const std::function<bool(QByteArrayView)> &consume);

    int timeoffset = 0;
    qint64 ntptime = 0;
    bool timeblock = false;
    SntpClient *IcsTimeClient1 = nullptr;

    // ---- folder tree (Tfm_msglist_browse.cpp) -------------------------------------------
    void refresh_folders(bool keepstate);
    void TreeView1CustomDrawItem(QTreeWidgetItem *Node, QFont &font);
    void TreeView1Deletion(QTreeWidgetItem *Node);
    // The place in the tree across a rebuild: expanded nodes, selection, scroll positions.
    void SaveTreeViewState(QTreeWidget *TreeView, QStringList &SavedState);
    void RestoreTreeViewState(QTreeWidget *TreeView, const QStringList &SavedState);
    QString GetNodePath(QTreeWidgetItem *Node) const;
    QTreeWidgetItem *FindNodeByPath(QTreeWidget *TreeView, const QString &NodePath) const;

    QStringList treestate;
    int treevscroll = 0;
    int treehscroll = 0;

    // ---- mailbox actions on the tree (Tfm_msglist_mailboxes.cpp) ------------------------
    void TreeView1MouseDown(const QPoint &pos); // right button only
    void mboxedit(int tag);
    void mboxdelete(int tag);

    // ---- message list (Tfm_msglist_list.cpp) -------------------------------------------
    void definemaingrid();
    void cleanmaingrid();
    void fillmaingrid(const QJsonValue &jv_msgs, int mbox_idx);
    // moved: messages just moved away; the current row then goes to the message after them.
    void refresh_msglist(const QSet<QString> &moved = {});
    void sortgrid(int col, bool ascend);
    void sg1FixedCellClick(int ACol, int ARow);
    // The cell under the pointer as grid column and row (-1 for none).
    void sg1MouseDown(Qt::MouseButton Button, int col, int row);
    void sg1ColWidthsChanged();
    // The list's context menu is about to open: false when it must not be shown.
    bool sg1_PopupMenuPopup();
    void btn_refreshClick();
    void sgtotmpdb();
    // Opening a folder: the query, the request and the list, for the folder's node.
    void openfolder(const TNodeData &folder, int mbox_idx);
    void TreeView1DblClick(const QPoint &pos);

    MessageListModel *sg1model = nullptr;
    MessageListController *sg1ctl = nullptr;
    QMenu *sg1_PopupMenu = nullptr;
    bool sortascending = false;
    int popuprow = 0;

    // ---- moving and trashing messages (Tfm_msglist_folders.cpp) ------------------------
    void movetofolder(const QString &messageid, const QString &labeln, int mbox_idx);
    // The marked messages into one folder, one request each, as one run.
    void movemarked(const QVector<MoveItem> &marked, const QString &labeln);
    void create_movefoldersmenu(int mbox_idx);
    void SubMenuItemClick(QAction *Sender);
    void Przeniedokosza1Click();
    void btn_deleteselClick();
    void btn_moveselClick();

    QMenu *Przeniedofolderu1 = nullptr;
    QAction *Przeniedokosza1 = nullptr;

    // ---- message view and attachments (Tfm_msglist_view.cpp) ---------------------------
    // Shows a message in full, from the cache when it has a receipt date and is cached there.
    // True when the message arrived (for an unopened message: it has now been received).
    bool getmessage(const QString &messageid, int mbox_idx, bool isrcvdate);
    void onselected_msglst_row(int currrow);
    void sg1Click();
    void sg1DblClick();
    void Pobierz1Click();
    void btn_odbierzselClick();
    void p_attachements(const QJsonArray &ja_att, int mbox_idx, const QString &messageid);
    // The attachment's content; empty when it could not be fetched (the failure was shown).
    QByteArray download_att(int mbox_idx, const QString &messageid, const QString &attachmentid);
    void ListView1DblClick();
    QString ListView1InfoTip(int Item) const;
    void ListView1MouseDown(Qt::MouseButton Button, int Item); // Item -1 beside the items
    // The selection is being dragged out: the files written for it.
    QStringList ListView1StartDrag();
    void Zapiszplik1Click();

    QAction *Pobierz1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Zapiszplik1 = nullptr;
    QVector<TMsgFileList> msgfiles;
    QList<QIcon> im_ext;
    int popupatt = 0;

    // ---- forwarding to e-mail (Tfm_msglist_forward.cpp, Tfm_msglist_history.cpp) -----
    // The message with its attachments in a new temporary folder; failure says why it cannot
    // be forwarded whole (then nothing may be sent for it).
    TMsgemail getmessage_and_save(const QString &messageid, int mbox_idx);
    void btn_forwardselClick();
    void Przekanaemail1Click();
    // Asks for the recipients and runs the forward; returns when the run is over or the
    // dialog was closed without sending.
    ForwardTotals sendselectedmails(const QVector<TMsgforsend> &msgslst);
    void instersmtplog(const QString &msg_id, const QString &from_e, const QString &to_e,
                       const QString &send_res);
    void showfwdhistory(const QString &msg_id, const QString &subj_edo, const QString &from_edo);
    void Pokahistorprzekierowa1Click();
    // True while a forward waits for its recipients or runs.
    bool forwarding() const { return !m_forwardRun.isNull(); }

    QAction *Przekanaemail1 = nullptr;
    QAction *Pokahistorprzekierowa1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The tree's drawing and deletion hooks and the mailbox context menu; once, by buildLayout.
    void setupFolderTree();
    void setupMessageList();
    void setupMessageView();
    void showheaders(const MessageHeaders &headers);
    void clearattachments();
    // The attachment list at its width when the message shown has attachments, else folded.
    void setattachmentlistwidth();
    // The message in full from the service (which counts it as received); the failure was
    // shown when the answer is empty.
    QJsonValue getfullmessage(const QString &messageid, int mbox_idx);
    // Receives one unopened message and marks its row; true when it arrived.
    bool receivemessage(const QString &messageid, int mbox_idx, bool isrcvdate);
    // Fetches an attachment into a staged file; false (nothing kept) when it could not be had.
    // True when the whole file is in staged. False when the executor has reported the failure
    // itself, or with why (when given) saying why the answer gave no file. A file that cannot
    // be written raises TarnvelError.
    bool fetchattachment(const TMsgFileList &file, StagedFile &staged, QString *why = nullptr);
    // fetchattachment for an action of the user: the reason of a failure raised as TarnvelError.
    bool fetchorthrow(const TMsgFileList &file, StagedFile &staged);
    void saveattachment(StagedFile &staged, const QString &name);
    // The message the pane shows (mailbox index and identifier), so that a row made current
    // again after a reload does not show it a second time.
    int m_shownMbox = -1;
    QString m_shownMessageId;
    // Whether the message text area holds a letter's own text: a service failure is then told
    // in the status bar, never written into the letter.
    bool m_memoHoldsLetter = false;
    // The mailbox list changed (removed, reordered, edited): what keeps a mailbox's index (the
    // list and its query, the pane, the cache) follows its mailbox; what belonged to a removed
    // one goes. before: the addresses as they were.
    void mailboxeschanged(const QStringList &before);
    // Mailboxes cannot change while a forward waits or runs: it holds their places.
    bool mailboxchangerefused();
    // Empties the message pane: no message of the list is shown.
    void clearmessagepane();
    // Says in the status bar and the text area that a message could not be received.
    // why: the reason, when the text area does not hold it already.
    void receivefailed(const QString &messageid, const QString &why = {});
    // The list's move and trash items and the bulk buttons; after setupMessageList.
    void setupMoving();
    void fillmaingrid(const QVector<MessageSummary> &messages, int mbox_idx);
    // The list of a query, with the further pages of a folder the service answers in pages.
    QVector<MessageSummary> loadlist(const TMessageListQuery &query);
    void setupForwarding();
    void setupHistory();
    // The forward waiting for its recipients or running; null otherwise.
    QPointer<ForwardRun> m_forwardRun;
    void buildLayout();
    void buildMenus();
    void openMailboxList();
    void resizeToDesign();
    int clientHeight() const;
    void setUpperPaneHeight(int height);
    void setFolderPaneWidth(int width);
    void formShowWhenPainted(int attempt);
    bool m_shown = false;
    bool m_startupFinished = false;
    bool m_closing = false;
};
