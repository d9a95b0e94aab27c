// Takes the README's pictures: the main window with a folder open and a message shown, the
// mailbox editor, the recipients dialog of a forward and the About dialog. It drives the real
// windows against whatever service the environment names (scripts/screenshots starts the demo
// simulator, a display and a secret store for it) and saves what they show.
//
// usage: screenshots OUTPUT-FOLDER

#include "app/ErrorBoxes.h"
#include "app/TarnvelApplication.h"
#include "app/Tfm_msglist.h"
#include "browse/FolderTreeView.h"
#include "browse/MessageGrid.h"
#include "browse/MessageListController.h"
#include "browse/MessageListModel.h"
#include "forward/sendmail.h"
#include "mailboxes/keysmanager.h"
#include "shell/USplash.h"
#include "shell/UnitAbout.h"
#include "storage/fvar.h"
#include "uikit/MojDBox.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QSplitter>
#include <QTableView>
#include <QThread>
#include <QTreeWidget>
#include <cstdio>
#include <functional>

namespace {

QString outputFolder;

// Lets the program run until the condition holds; false after the time allowed.
bool waitFor(const std::function<bool()> &condition, int ms = 15000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    return true;
}

void settle(int ms = 300)
{
    waitFor([] { return false; }, ms);
}

bool save(QWidget *window, const QString &name)
{
    window->raise();
    window->activateWindow();
    settle();
    const QString path = QDir(outputFolder).filePath(name);
    if (!window->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

int fail(const char *what)
{
    std::fprintf(stderr, "screenshots: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    TarnvelApplication app(argc, argv);
    installPolishQtTexts();
    installSystemBoxes();
    if (app.arguments().size() != 2)
        return fail("usage: screenshots OUTPUT-FOLDER");
    outputFolder = app.arguments().at(1);
    QDir().mkpath(outputFolder);
    // A box here would stop the run: record it and go on.
    setMojDBoxInterceptor([](const MojDBoxCall &call, QMessageBox *) {
        std::fprintf(stderr, "box: %s\n", qPrintable(call.msg));
        return int(mrNo);
    });

    Tfm_msglist w;
    if (!w.FormCreate())
        return fail("the main window did not start");
    w.resize(1200, 720);
    w.show();
    if (!waitFor([&] { return w.startupFinished() && !frmSplash; }))
        return fail("the start took too long");
    if (skrzynki.isEmpty() || w.TreeView1->topLevelItemCount() == 0)
        return fail("no mailbox: run demo-mailbox first");

    // The first mailbox's inbox, opened as a double click opens it.
    QTreeWidgetItem *mailbox = w.TreeView1->topLevelItem(0);
    mailbox->setExpanded(true);
    if (mailbox->childCount() == 0)
        return fail("the mailbox has no folders");
    QTreeWidgetItem *inbox = mailbox->child(0);
    w.TreeView1->setCurrentItem(inbox);
    w.TreeView1->scrollToItem(inbox);
    settle();
    w.TreeView1DblClick(w.TreeView1->visualItemRect(inbox).center());
    if (!waitFor([&] { return w.sg1model->rowCount() > 1; }))
        return fail("the inbox stayed empty");

    // The message with the most kinds of attachment, received and shown.
    int row = -1;
    for (int r = 1; r < w.sg1model->grid().rowCount(); ++r)
        if (w.sg1model->grid()
                .cell(colSubject, r)
                .startsWith(QStringLiteral("Dokumenty w sprawie")))
            row = r;
    if (row < 0)
        row = 1;
    w.sg1ctl->setCurrentRow(row);
    w.sg1DblClick();
    if (!waitFor([&] { return !w.el_temat->text().isEmpty() && w.el_temat->text() != "-"; }))
        return fail("the message was not shown");
    // Room for the whole folder tree and more of the list than the design size gives.
    w.Splitter1->setSizes({330, w.Splitter1->height() - 330 - w.Splitter1->handleWidth()});
    w.Splitter2->setSizes({290, w.Splitter2->width() - 290 - w.Splitter2->handleWidth()});
    if (!save(&w, QStringLiteral("okno-glowne.png")))
        return 1;

    {
        TForm1 editor(&w);
        editor.indexno = 0;
        editor.show();
        if (!save(&editor, QStringLiteral("edytor-skrzynki.png")))
            return 1;
    }
    {
        Tfm_sendmail recipients(&w);
        recipients.loaddefaults(0);
        recipients.emailtoedit->setText(QStringLiteral("sekretariat@urzad.example.pl"));
        recipients.cctoedit->setText(QStringLiteral("archiwum@urzad.example.pl"));
        recipients.emailtoedit->setCursorPosition(0);
        recipients.show();
        if (!save(&recipients, QStringLiteral("odbiorcy.png")))
            return 1;
        recipients.hide();
    }
    {
        TFormAbout about(&w);
        about.show();
        if (!save(&about, QStringLiteral("o-programie.png")))
            return 1;
    }
    setMojDBoxInterceptor(nullptr);
    return 0;
}
