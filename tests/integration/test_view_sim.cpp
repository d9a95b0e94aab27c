// The message pane of the real main window against the simulator over HTTPS: what a
// selection shows, receiving by double click, menu item and tool button (which the service
// counts as the receipt, so exactly once and only when asked), the message cache, and the
// answers that are no message.

#include "WindowSim.h"

#include "service/HttpExecutor.h"

#include <QMenu>
#include <QStatusBar>

namespace {

// A list answer of the first mailbox's inbox: two unopened messages around an opened one.
QByteArray threeRowList()
{
    auto row = [](const char *id, const char *subject, bool opened) {
        QJsonObject meta{
            {"messageId", id},
            {"subject", subject},
            {"timestamp", "2024-05-06T12:03:07.123Z"},
            {"from", QJsonObject{{"contributor", QJsonObject{{"companyName", "Urząd"}}}}}};
        if (opened)
            meta.insert("receiptDate", "2024-05-07T09:00:01.500Z");
        return QJsonObject{
            {"messageMetadata", meta},
            {"messageControlData", QJsonObject{{"opened", opened}, {"daysToReceive", "3"}}}};
    };
    const QJsonArray rows{row("MSG-0001", "Pierwsza", false), row("MSG-0002", "Druga", true),
                          row("MSG-0004", "Trzecia", false)};
    return QJsonDocument(QJsonObject{{"messages", rows}}).toJson(QJsonDocument::Compact);
}

} // namespace

class TestViewSim : public QObject
{
    Q_OBJECT

    WindowSim m_env;

    void openInbox(Tfm_msglist &w)
    {
        w.resize(1200, 800);
        w.show();
        QTRY_VERIFY(w.startupFinished());
        WindowSim::doubleClickNode(w, w.TreeView1->topLevelItem(0)->child(0));
        m_env.sim.clearRequests();
    }

private Q_SLOTS:
    void initTestCase() { m_env.prepare(); }
    void cleanupTestCase() { m_env.finish(); }
    void init() { QVERIFY2(m_env.startSim(), qPrintable(m_env.sim.errorString())); }

    void selectingShowsAndDoubleClickReceivesOnce()
    {
        Tfm_msglist w;
        openInbox(w);
        QCOMPARE(WindowSim::column(w, colMessageId), QStringList({"MSG-0001", "MSG-0002"}));

        // Opening the folder made the unopened row current: the list's fields only.
        QCOMPARE(w.sg1ctl->currentRow(), 1);
        QCOMPARE(w.el_temat->text(),
                 QString::fromUtf8("Wezwanie do uzupełnienia braków formalnych"));
        QCOMPARE(w.el_od->text(), QString::fromUtf8("Urząd Miasta Łódź"));
        QCOMPARE(w.el_do->text(), QStringLiteral("Biuro"));
        QCOMPARE(w.el_dwplyw->text(), QStringLiteral("2024-05-06"));
        QCOMPARE(w.el_ddor->text(), QString());
        QCOMPARE(w.el_timeleft->text(), QStringLiteral("14"));
        QCOMPARE(w.Memo1->toPlainText(), QString());
        QCOMPARE(w.ListView1->count(), 0);
        QCOMPARE(WindowSim::attachmentListWidth(w), 0);

        // The opened row: fetched, shown with the receipt date only, and cached.
        WindowSim::clickRow(w, 2);
        QCOMPARE(m_env.fullReads(), QStringList({"MSG-0002"}));
        QCOMPARE(w.Memo1->toPlainText(), QString::fromUtf8("W załączeniu decyzja."));
        QCOMPARE(w.el_ddor->text(), QStringLiteral("2024-05-07"));
        QCOMPARE(WindowSim::cacheRows("MSG-0002"), 1);

        // A click on the unopened row sends nothing and keeps it bold.
        m_env.sim.clearRequests();
        WindowSim::clickRow(w, 1);
        QCOMPARE(w.el_temat->text(),
                 QString::fromUtf8("Wezwanie do uzupełnienia braków formalnych"));
        QCOMPARE(w.Memo1->toPlainText(), QString());
        QVERIFY(m_env.sim.requests().isEmpty());
        QVERIFY(WindowSim::rowBold(w, 1));
        QCOMPARE(w.sg1model->grid().cell(colOpened, 1), QStringLiteral("0"));

        // The cached message again: no request at all.
        WindowSim::clickRow(w, 2);
        QCOMPARE(w.Memo1->toPlainText(), QString::fromUtf8("W załączeniu decyzja."));
        QVERIFY(m_env.sim.requests().isEmpty());

        // The double click receives: one full read, the row turns normal, the tree's count
        // drops, the attachments appear. No receipt date in the row yet: nothing cached.
        WindowSim::doubleClickRow(w, 1);
        QCOMPARE(m_env.fullReads(), QStringList({"MSG-0001"}));
        QCOMPARE(m_env.requests("/messages/MSG-0001$")[0].toObject().value("query").toString(),
                 QStringLiteral("format=full"));
        QCOMPARE(w.sg1model->grid().cell(colOpened, 1), QStringLiteral("1"));
        QVERIFY(!WindowSim::rowBold(w, 1));
        QCOMPARE(WindowSim::folderText(w, 0, 0), QString::fromUtf8("Przychodzące (0/2)"));
        QVERIFY(w.Memo1->toPlainText().contains(QString::fromUtf8("Zażółć gęślą jaźń.")));
        QCOMPARE(w.el_ddor->text().size(), 10);
        QCOMPARE(w.ListView1->count(), 2);
        QCOMPARE(WindowSim::attachmentListWidth(w), 135);
        QCOMPARE(WindowSim::cacheRows("MSG-0001"), 0);

        // A refresh keeps the message current and the pane as it is, without a request. The row
        // now has its receipt date: the next display fetches once more and caches, the one
        // after that reads the cache.
        m_env.sim.clearRequests();
        w.btn_refresh->trigger();
        QCOMPARE(w.sg1model->grid().cell(colMessageId, w.sg1ctl->currentRow()),
                 QStringLiteral("MSG-0001"));
        QVERIFY(!w.sg1model->grid().cell(colReceipt, 1).isEmpty());
        QVERIFY(m_env.fullReads().isEmpty());
        QCOMPARE(w.ListView1->count(), 2);
        WindowSim::clickRow(w, 2);
        WindowSim::clickRow(w, 1);
        QCOMPARE(m_env.fullReads(), QStringList({"MSG-0001"}));
        QCOMPARE(WindowSim::cacheRows("MSG-0001"), 1);
        WindowSim::clickRow(w, 2);
        WindowSim::clickRow(w, 1);
        QCOMPARE(m_env.fullReads(), QStringList({"MSG-0001"}));
        QCOMPARE(w.ListView1->count(), 2);
    }

    // Enter on the current row receives it, as a double click does.
    void enterReceives()
    {
        Tfm_msglist w;
        openInbox(w);
        m_env.sim.clearRequests();
        w.sg1->setFocus();
        w.sg1ctl->setCurrentRow(1);
        QTest::keyClick(w.sg1, Qt::Key_Return);
        QCOMPARE(m_env.fullReads(), QStringList({"MSG-0001"}));
        QCOMPARE(w.sg1model->grid().cell(colOpened, 1), QStringLiteral("1"));
    }

    void failedReceiptLeavesTheRowUnopened_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("server error") << 500 << QByteArray(R"({"error":"awaria"})") << 0;
        QTest::newRow("bad JSON") << 200 << QByteArray("[{\"textBody\": \"uci") << 0;
        QTest::newRow("time-out") << 200 << QByteArray("[]") << 3000;
    }
    void failedReceiptLeavesTheRowUnopened()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, delayMs);
        const int deadline = httpDeadlineMs();
        setHttpDeadlineMs(1000);
        Tfm_msglist w;
        openInbox(w);
        // A received message on display first: its text must not gain the failure.
        WindowSim::clickRow(w, 2);
        QCOMPARE(w.Memo1->toPlainText(), QString::fromUtf8("W załączeniu decyzja."));
        m_env.sim.fault({{"method", "GET"},
                         {"path", "/messages/MSG-0001$"},
                         {"status", status},
                         {"body", QString::fromUtf8(body)},
                         {"delayMs", delayMs},
                         {"times", 1}});
        WindowSim::clickRow(w, 1);
        if (delayMs > 0) {
            // No answer in time: an error the window's default box shows.
            QVERIFY_THROWS_EXCEPTION(std::exception, w.sg1DblClick());
        } else {
            WindowSim::doubleClickRow(w, 1);
        }
        setHttpDeadlineMs(deadline);
        QCOMPARE(m_env.fullReads(), QStringList({"MSG-0002", "MSG-0001"}));
        QCOMPARE(w.sg1model->grid().cell(colOpened, 1), QStringLiteral("0"));
        QVERIFY(WindowSim::rowBold(w, 1));
        QCOMPARE(WindowSim::cacheRows("MSG-0001"), 0);
        // Said plainly, naming the message, in the status bar and the text area.
        const QString said = QString::fromUtf8(
            "Nie udało się odebrać wiadomości „Wezwanie do uzupełnienia braków formalnych” od "
            "Urząd Miasta Łódź. Wiadomość pozostaje nieodebrana; spróbuj ponownie później.");
        QCOMPARE(w.statusBar()->currentMessage(), said);
        QVERIFY2(w.Memo1->toPlainText().startsWith(said), qPrintable(w.Memo1->toPlainText()));
        QVERIFY(!w.Memo1->toPlainText().contains(QString::fromUtf8("W załączeniu decyzja.")));
        // The tree shows the service's count: still one unread.
        if (delayMs == 0)
            QCOMPARE(WindowSim::folderText(w, 0, 0), QString::fromUtf8("Przychodzące (1/2)"));
        QCOMPARE(w.ListView1->count(), 0);

        // "Pobierz", first in the list's menu, does what the double click does.
        QCOMPARE(w.sg1_PopupMenu->actions().value(0), w.Pobierz1);
        QCOMPARE(w.Pobierz1->text(), QStringLiteral("Pobierz"));
        w.Pobierz1->trigger();
        QCOMPARE(w.sg1model->grid().cell(colOpened, 1), QStringLiteral("1"));
        QCOMPARE(WindowSim::folderText(w, 0, 0), QString::fromUtf8("Przychodzące (0/2)"));
        QVERIFY(w.Memo1->toPlainText().contains(QString::fromUtf8("Zażółć gęślą jaźń.")));
        QVERIFY(!w.Memo1->toPlainText().contains(said));
    }

    // A service failure while a letter is on display goes to the status bar, never into the
    // letter's text.
    void failureBesideAShownLetter()
    {
        Tfm_msglist w;
        openInbox(w);
        WindowSim::clickRow(w, 2);
        m_env.answerNext(QStringLiteral("numberMessages$"), 500, R"({"error":"awaria drzewa"})");
        w.btn_refresh->trigger();
        QCOMPARE(w.Memo1->toPlainText(), QString::fromUtf8("W załączeniu decyzja."));
        QVERIFY2(w.statusBar()->currentMessage().contains("500"),
                 qPrintable(w.statusBar()->currentMessage()));
    }

    void receivingTheCheckedMessages()
    {
        Tfm_msglist w;
        w.resize(1200, 800);
        w.show();
        QTRY_VERIFY(w.startupFinished());
        // Before any message: the fields' initial texts.
        QCOMPARE(w.el_temat->text(), QStringLiteral("-"));
        QCOMPARE(w.el_ddor->text(), QStringLiteral("0000-00-00"));
        QCOMPARE(w.el_timeleft->text(), QStringLiteral("-"));
        m_env.answerNext(QStringLiteral("ABCDE-25/messages$"), 200, threeRowList());
        WindowSim::doubleClickNode(w, w.TreeView1->topLevelItem(0)->child(0));
        QCOMPARE(WindowSim::column(w, colOpened), QStringList({"0", "1", "0"}));
        m_env.sim.clearRequests();

        w.sg1FixedCellClick(colCheck, 0); // the title's box checks every row
        w.btn_odbierzsel->trigger();
        QCOMPARE(m_env.fullReads(), QStringList({"MSG-0001", "MSG-0004"}));
        QCOMPARE(WindowSim::column(w, colOpened), QStringList({"1", "1", "1"}));
        QCOMPARE(WindowSim::column(w, colChecked), QStringList({"1", "1", "1"}));
        QCOMPARE(m_env.requests(QStringLiteral("ABCDE-25/numberMessages$")).size(), 1);
        QCOMPARE(WindowSim::folderText(w, 0, 0), QString::fromUtf8("Przychodzące (0/2)"));
        QCOMPARE(WindowSim::folderText(w, 0, 5), QStringLiteral("Faktury (0/1)"));
        // The pane shows the last one received, with its own row's fields.
        QCOMPARE(w.Memo1->toPlainText(), QStringLiteral("Faktura za maj."));
        QCOMPARE(w.el_timeleft->text(), QStringLiteral("3"));

        // Nothing left to receive: no request, the tree is rebuilt anyway.
        m_env.sim.clearRequests();
        w.btn_odbierzsel->trigger();
        QVERIFY(m_env.fullReads().isEmpty());
        QCOMPARE(m_env.requests(QStringLiteral("ABCDE-25/numberMessages$")).size(), 1);
    }

    void cacheRowThatNoLongerReads()
    {
        f1->FDConnection1.exec(
            QStringLiteral("INSERT INTO msg_cache (dt_epoch, mbox_idx, msg_id, msg_data) VALUES "
                           "(:t, 0, 'MSG-0002', '[{\"textBody\":')"),
            {{QStringLiteral("t"), localepochseconds()}});
        Tfm_msglist w;
        openInbox(w);
        WindowSim::clickRow(w, 2);
        QCOMPARE(m_env.fullReads(), QStringList({"MSG-0002"}));
        QCOMPARE(w.Memo1->toPlainText(), QString::fromUtf8("W załączeniu decyzja."));
        const QVector<SqlRow> rows = f1->FDConnection1.query(
            QStringLiteral("SELECT msg_data FROM msg_cache WHERE msg_id = 'MSG-0002' ORDER BY id"));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0][0].toString(), QStringLiteral("[{\"textBody\":"));
        QVERIFY(rows[1][0].toString().contains(QString::fromUtf8("W załączeniu decyzja.")));
    }

    void answersThatAreNoMessage_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("first element no object") << QByteArray(R"([7,{"textBody":"x"}])");
        QTest::newRow("attachments no array")
            << QByteArray(R"([{"textBody":"x","attachments":"a.pdf"}])");
        QTest::newRow("empty array") << QByteArray("[]");
        QTest::newRow("object") << QByteArray(R"({"textBody":"x"})");
    }
    void answersThatAreNoMessage()
    {
        QFETCH(QByteArray, answer);
        Tfm_msglist w;
        openInbox(w);
        m_env.answerNext(QStringLiteral("/messages/MSG-0002$"), 200, answer);
        WindowSim::clickRow(w, 2);
        QCOMPARE(m_env.fullReads(), QStringList({"MSG-0002"}));
        QCOMPARE(w.el_temat->text(), QStringLiteral("Decyzja w sprawie nr GK.6220.12.2024"));
        QCOMPARE(w.Memo1->toPlainText(), QString());
        QCOMPARE(w.ListView1->count(), 0);
        QCOMPARE(WindowSim::attachmentListWidth(w), 0);
        QCOMPARE(WindowSim::cacheRows("MSG-0002"), 0);
        // Still usable: the next display reads the real message.
        WindowSim::clickRow(w, 1);
        WindowSim::clickRow(w, 2);
        QCOMPARE(w.Memo1->toPlainText(), QString::fromUtf8("W załączeniu decyzja."));
    }
};

QTEST_MAIN(TestViewSim)
#include "test_view_sim.moc"
