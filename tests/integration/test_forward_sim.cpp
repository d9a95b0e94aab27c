// Forwarding in the real main window against the simulator over HTTPS and a real SMTP server
// (aiosmtpd) on loopback: the recipients dialog, the e-mails as a mail reader reads them, the
// log rows, the summary, the refreshed list with its marks, the messages that must not be
// sent (not received, not whole), and the temporary files that must not stay behind.

#include "../fakes/ScriptedSmtpServer.h"
#include "../support/ModalWait.h"
#include "../support/SmtpSink.h"
#include "WindowSim.h"
#include "browse/PrivateFiles.h"
#include "forward/ForwardRun.h"
#include "forward/SmtpClient.h"
#include "forward/SmtpTexts.h"
#include "forward/fwd_history.h"
#include "forward/sendmail.h"
#include "storage/ForwardLog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>

namespace {

const QString kSeed = QStringLiteral(TARNVEL_TEST_DATA "/sim-seed-forward.json");
const QString kTo = QStringLiteral("Jan Kowalski <jan@example.pl>, ewa@example.pl");
const QString kCc = QStringLiteral("kopia@example.pl");
const QString kBodyHeader =
    QStringLiteral("Przekazana wiadomość z systemu eDoręczeń\r\nOd: <nadawca>\r\n"
                   "Skrzynka: <skrzynka>\r\nWpływ: <data wplyw>\r\nDoręczenie: <data dor>");

struct LogRow
{
    QString msgId, from, to, result;
};

QVector<LogRow> logRows()
{
    QVector<LogRow> out;
    for (const SqlRow &r : f1->FDConnection1.query(
             QStringLiteral("SELECT msg_id, from_e, to_e, send_res FROM forward_log ORDER BY id")))
        out.append(
            {r.at(0).toString(), r.at(1).toString(), r.at(2).toString(), r.at(3).toString()});
    return out;
}

// What the recipients dialog gets once it opens: a press on "Wyślij", or its close box.
struct DialogScript
{
    enum How { Send, Close, CloseWindow };
    How how = Send;
    QString to; // typed over the default when not empty
    bool seen = false;
    QString defaultTo, defaultCc;
    bool forwardEnabledWhileWaiting = true;
    std::function<void(ForwardRun *)> onRun; // before the answer, with the run it starts
};

// The dialog is modeless and the forward waits for its decision: a dialog that never opens, or
// that refuses the addresses, fails the test within seconds instead of leaving it waiting.
void arm(Tfm_msglist &w, DialogScript &s)
{
    auto *timer = new QTimer(&w);
    timer->setInterval(20);
    auto *clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QObject::destroyed, [clock] { delete clock; });
    QObject::connect(timer, &QTimer::timeout, &w, [&w, &s, timer, clock] {
        Tfm_sendmail *dlg = w.findChild<Tfm_sendmail *>();
        if (!dlg || !dlg->isVisible()) {
            if (clock->elapsed() > kModalDeadlineMs) {
                timer->deleteLater();
                QTest::qFail("the recipients dialog did not open", __FILE__, __LINE__);
            }
            return;
        }
        timer->deleteLater();
        s.seen = true;
        s.defaultTo = dlg->emailtoedit->text();
        s.defaultCc = dlg->cctoedit->text();
        s.forwardEnabledWhileWaiting =
            w.btn_forwardsel->isEnabled() || w.Przekanaemail1->isEnabled();
        if (!s.to.isEmpty())
            dlg->emailtoedit->setText(s.to);
        if (s.onRun)
            s.onRun(w.findChild<ForwardRun *>());
        if (s.how == DialogScript::Send) {
            QTest::mouseClick(dlg->BitBtn5, Qt::LeftButton);
            if (dlg->decision() != Tfm_sendmail::Decision::Send) {
                QTest::qFail("the recipients dialog refused the addresses", __FILE__, __LINE__);
                dlg->close();
            }
        } else if (s.how == DialogScript::Close)
            dlg->close();
        else
            w.close();
    });
    timer->start();
}

QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

class TestForwardSim : public QObject
{
    Q_OBJECT

    WindowSim m_env;
    SmtpSink m_sink;
    int m_trustAnswer = mrNo; // to the question about a server's certificate
    int m_boxWaitMs = 0;      // a real box keeps its own event loop running until answered

    void openInbox(Tfm_msglist &w, int mailbox = 0)
    {
        w.resize(1200, 800);
        w.show();
        QTRY_VERIFY(w.startupFinished());
        WindowSim::doubleClickNode(w, w.TreeView1->topLevelItem(mailbox)->child(0));
        m_env.sim.clearRequests();
        m_env.boxes.clear();
    }
    int row(Tfm_msglist &w, const char *id)
    {
        return w.sg1model->grid().findMessage(QString::fromLatin1(id));
    }
    void check(Tfm_msglist &w, const QStringList &ids)
    {
        for (const QString &id : ids) {
            const int r = w.sg1model->grid().findMessage(id);
            QVERIFY2(r >= 1, qPrintable(id));
            w.sg1model->toggleChecked(r);
        }
    }
    void startSink(const QList<int> &refuse = {}, const QStringList &refuseRcpt = {},
                   const QString &selfSignedTls = QString())
    {
        m_sink.stop();
        SmtpSink::Options o;
        o.refuseData = refuse;
        o.refuseRcpt = refuseRcpt;
        if (!selfSignedTls.isEmpty()) {
            o.tls = selfSignedTls;
            o.cert = QStringLiteral("self-signed");
            o.user = QStringLiteral("biuro");
            o.password = QStringLiteral("Tajne hasło");
        }
        o.lifetimeSeconds = 120;
        QVERIFY2(m_sink.start(o), qPrintable(m_sink.errorString()));
        smtpcfg = {};
        smtpcfg.host = QStringLiteral("127.0.0.1");
        smtpcfg.port = m_sink.port();
        smtpcfg.from = QStringLiteral("biuro@urzad.example.pl");
        smtpcfg.fromdsc = QStringLiteral("Biuro Urzędu");
        smtpcfg.subject = QStringLiteral("Tarnvel - <temat>");
        smtpcfg.bodyheader = kBodyHeader;
        smtpcfg.authtype = 0;
        smtpcfg.ssltype = 0;
    }
    QStringList boxTexts() const
    {
        QStringList out;
        for (const MojDBoxCall &b : m_env.boxes)
            out << b.caption + QStringLiteral(": ") + b.msg;
        return out;
    }
    // The forward history of a message as its dialog shows it.
    QVector<Tfwd_rec> history(Tfm_msglist &w, const char *id)
    {
        QVector<Tfwd_rec> shown;
        onModal<Tfm_fwd_history>(QStringLiteral("the forward history"),
                                 [&shown](Tfm_fwd_history *dlg) { shown = dlg->fwd_rec; });
        w.sg1ctl->setCurrentRow(row(w, id));
        w.Pokahistorprzekierowa1->trigger();
        return shown;
    }
    // Every attachment folder and spool lives in the user's private temporary folder.
    QString privateFolder() const { return privatetempfolder(); }

private Q_SLOTS:
    void initTestCase()
    {
        m_env.prepare();
        setMojDBoxInterceptor([this](const MojDBoxCall &call, QMessageBox *) {
            m_env.boxes.append(call);
            if (m_boxWaitMs > 0) {
                QEventLoop loop;
                QTimer::singleShot(m_boxWaitMs, &loop, &QEventLoop::quit);
                loop.exec();
            }
            return call.buttons == (mbYes | mbNo) ? m_trustAnswer : int(mrOk);
        });
    }
    void cleanupTestCase()
    {
        m_sink.stop();
        m_env.finish();
    }
    void init()
    {
        QVERIFY2(m_env.startSim(kSeed), qPrintable(m_env.sim.errorString()));
        skrzynki[0].def_toemail = kTo;
        skrzynki[0].def_ccemail = kCc;
        skrzynki[1].def_toemail = QStringLiteral("inna@example.pl");
        f1->FDConnection1.exec(QStringLiteral("DELETE FROM forward_log"));
    }

    // Three received messages, the second refused by the server: each logged truthfully, the
    // others delivered whole, the partial-success box, the list refreshed with its marks.
    void threeMessagesTheSecondRefused()
    {
        startSink({2});
        Tfm_msglist w;
        openInbox(w);
        const QStringList ids = {"MSG-F1", "MSG-F2", "MSG-F3"};
        check(w, ids);
        // Forwarded in list order.
        QStringList order;
        for (int r = 1; r < w.sg1model->grid().rowCount(); ++r)
            if (ids.contains(w.sg1model->grid().cell(colMessageId, r)))
                order << w.sg1model->grid().cell(colMessageId, r);

        // The service gives MSG-F3 without its delivery date.
        m_env.answerNext(QStringLiteral("/messages/MSG-F3$"), 200, R"([{
            "textBody": "Postanowienie.",
            "messageMetadata": {"subject": "Postanowienie", "timestamp": "2025-01-03T10:00:00Z",
                                "from": {"contributor": {"companyName": "Sąd Rejonowy"}}},
            "attachments": [
              {"attachmentId": "ATT-F3-1", "file": {"fileMetadata": {"filename": "a:b.txt"}}},
              {"attachmentId": "ATT-F3-2", "file": {"fileMetadata": {"filename": "a?b.txt"}}}]
            }])");
        DialogScript script;
        arm(w, script);
        const QDateTime started = QDateTime::currentDateTime();
        w.btn_forwardsel->trigger();
        QVERIFY(script.seen);
        QCOMPARE(script.defaultTo, kTo);
        QCOMPARE(script.defaultCc, kCc);
        QVERIFY(!script.forwardEnabledWhileWaiting);
        QVERIFY(w.btn_forwardsel->isEnabled());
        QVERIFY(!w.findChild<Tfm_sendmail *>());

        const QVector<LogRow> log = logRows();
        QCOMPARE(log.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(log.at(i).msgId, order.at(i));
            QCOMPARE(log.at(i).from, QStringLiteral("Biuro Urzędu <biuro@urzad.example.pl>"));
            QCOMPARE(log.at(i).to, kTo);
        }
        QCOMPARE(log.at(0).result, QStringLiteral("ok"));
        QVERIFY2(log.at(1).result.startsWith(QStringLiteral("Błąd: ")),
                 qPrintable(log.at(1).result));
        QVERIFY2(log.at(1).result.contains(QStringLiteral("554")), qPrintable(log.at(1).result));
        QCOMPARE(log.at(2).result, QStringLiteral("ok"));

        const QStringList boxes = boxTexts();
        QCOMPARE(boxes.size(), 2);
        QVERIFY2(boxes.at(0).startsWith(QStringLiteral("Błąd: Wysyłka nie powiodła się!\r\n")),
                 qPrintable(boxes.at(0)));
        QCOMPARE(boxes.at(1), QStringLiteral("Częściowy sukces: Wysłano 2 z 3 wiadomości. "
                                             "Pozostałe nie zostały wysłane."));

        // The refreshed list marks what went out.
        QCOMPARE(w.sg1model->grid().cell(colForwarded, row(w, qPrintable(order.at(0)))), "1");
        QCOMPARE(w.sg1model->grid().cell(colForwarded, row(w, qPrintable(order.at(1)))), "0");
        QCOMPARE(w.sg1model->grid().cell(colForwarded, row(w, qPrintable(order.at(2)))), "1");

        // What the server holds, as a mail reader reads it.
        const QStringList mails = m_sink.messages();
        QCOMPARE(mails.size(), 2);
        QHash<QString, QJsonObject> bySubject;
        for (const QString &path : mails) {
            QString error;
            const QJsonObject mail = readMail(path, &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            bySubject.insert(mail.value("subject").toString(), mail);
            const QJsonObject env = SmtpSink::envelope(path);
            QCOMPARE(env.value("mail_from").toString(), QStringLiteral("biuro@urzad.example.pl"));
            QCOMPARE(env.value("rcpt_tos").toArray().size(), 3);
        }
        const QJsonObject f1mail =
            bySubject.value(QString::fromUtf8("Tarnvel - Wezwanie do uzupełnienia braków"));
        QVERIFY(!f1mail.isEmpty());
        QCOMPARE(f1mail.value("from").toArray(),
                 QJsonArray({QJsonValue(
                     QJsonArray({QString::fromUtf8("Biuro Urzędu"), "biuro@urzad.example.pl"}))}));
        QCOMPARE(f1mail.value("to").toArray(),
                 QJsonArray({QJsonArray({"Jan Kowalski", "jan@example.pl"}),
                             QJsonArray({"", "ewa@example.pl"})}));
        QCOMPARE(f1mail.value("cc").toArray(), QJsonArray({QJsonValue(QJsonArray({"", kCc}))}));
        QCOMPARE(f1mail.value("defects").toArray(), QJsonArray());
        QVERIFY(f1mail.value("x_mailer").toString().startsWith(QStringLiteral("Tarnvel v")));
        QCOMPARE(f1mail.value("body").toString(),
                 QString::fromUtf8("Przekazana wiadomość z systemu eDoręczeń\nOd: Urząd Miasta "
                                   "Łódź\nSkrzynka: Biuro\nWpływ: 2025-01-01\nDoręczenie: "
                                   "2025-01-02\nSzanowni Państwo,\n.kropka na początku "
                                   "wiersza\nZażółć gęślą jaźń.\n"));
        const QJsonArray att = f1mail.value("attachments").toArray();
        QCOMPARE(att.size(), 2);
        QCOMPARE(att.at(0).toObject().value("filename").toString(),
                 QString::fromUtf8("wezwanie ółą.txt"));
        QCOMPARE(att.at(0).toObject().value("sha256").toString(),
                 QString::fromLatin1(
                     QCryptographicHash::hash(
                         QString::fromUtf8("Treść wezwania: zażółć gęślą jaźń.\n").toUtf8(),
                         QCryptographicHash::Sha256)
                         .toHex()));
        QByteArray pdf;
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < 256; ++b)
                pdf.append(char(b));
        QCOMPARE(
            att.at(1).toObject().value("sha256").toString(),
            QString::fromLatin1(QCryptographicHash::hash(pdf, QCryptographicHash::Sha256).toHex()));

        // No receipt date: the probable delivery period; two names cleaned alike, both sent.
        const QJsonObject f3mail = bySubject.value(QStringLiteral("Tarnvel - Postanowienie"));
        const QRegularExpression probable(
            QString::fromUtf8("Doręczenie: PRAWDOPODOBNA chwila doręczenia w zakresie: od (\\S+ "
                              "\\S+) do (\\S+ \\S+)\n"));
        const QRegularExpressionMatch match = probable.match(f3mail.value("body").toString());
        QVERIFY2(match.hasMatch(), qPrintable(f3mail.value("body").toString()));
        const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
        const QDateTime t1 = QDateTime::fromString(match.captured(1), format);
        const QDateTime t2 = QDateTime::fromString(match.captured(2), format);
        QCOMPARE(t1.secsTo(t2), 3600);
        QVERIFY(t2 >= started.addSecs(w.timeoffset - 1) &&
                t2 <= QDateTime::currentDateTime().addSecs(w.timeoffset + 1));
        QStringList names;
        for (const QJsonValue &a : f3mail.value("attachments").toArray())
            names << a.toObject().value("filename").toString();
        QCOMPARE(names, QStringList({"a_b.txt", "a_b (2).txt"}));

        // No attachment folder and no spool stays behind.
        QCOMPARE(leftovers(privateFolder()), QStringList());
    }

    // A message that cannot be had whole is not sent at all: not when its full read fails,
    // not when one of its attachments cannot be downloaded.
    void incompleteMessagesAreNotSent()
    {
        startSink();
        Tfm_msglist w;
        openInbox(w);
        check(w, {"MSG-F1", "MSG-F2", "MSG-F3"});
        m_env.answerNext(QStringLiteral("/messages/MSG-F2$"), 500, "{}");
        m_env.answerNext(QStringLiteral("/attachments/ATT-F3-2$"), 404, "{}");
        DialogScript script;
        arm(w, script);
        w.btn_forwardsel->trigger();

        const QVector<LogRow> log = logRows();
        QCOMPARE(log.size(), 3);
        QHash<QString, QString> result;
        for (const LogRow &r : log)
            result.insert(r.msgId, r.result);
        QCOMPARE(result.value("MSG-F1"), QStringLiteral("ok"));
        QVERIFY2(result.value("MSG-F2").startsWith(QStringLiteral("Błąd: ")),
                 qPrintable(result.value("MSG-F2")));
        QVERIFY2(result.value("MSG-F3").startsWith(QStringLiteral("Błąd: ")) &&
                     result.value("MSG-F3").contains(QStringLiteral("a_b (2).txt")),
                 qPrintable(result.value("MSG-F3")));
        QCOMPARE(m_sink.messages().size(), 1);
        QCOMPARE(readMail(m_sink.messages().at(0)).value("subject").toString(),
                 QString::fromUtf8("Tarnvel - Wezwanie do uzupełnienia braków"));
        QVERIFY(boxTexts().contains(QString::fromUtf8(
            "Częściowy sukces: Wysłano 1 z 3 wiadomości. Pozostałe nie zostały wysłane.")));
        QVERIFY(boxTexts().join('\n').contains(QString::fromUtf8("Błąd ekstrakcji załączników")));
        QCOMPARE(leftovers(privateFolder()), QStringList());
    }

    // Nothing chosen, a message not yet received among the checked, the dialog closed without
    // sending: nothing is sent or logged.
    void nothingIsSentWithoutAGoAhead()
    {
        startSink();
        Tfm_msglist w;
        openInbox(w);

        w.btn_forwardsel->trigger();
        QCOMPARE(boxTexts(),
                 QStringList({QString::fromUtf8("Informacja: Brak wiadomości do wysłania.")}));
        QVERIFY(!w.findChild<Tfm_sendmail *>());

        m_env.boxes.clear();
        check(w, {"MSG-F1", "MSG-F4"});
        w.btn_forwardsel->trigger();
        QCOMPARE(m_env.boxes.size(), 1);
        QVERIFY(m_env.boxes.at(0).msg.startsWith(
            QString::fromUtf8("Nie można wykonać operacji przekazywania zbiorczego.")));
        QCOMPARE(w.sg1ctl->currentRow(), row(w, "MSG-F4"));
        QVERIFY(!w.findChild<Tfm_sendmail *>());

        m_env.boxes.clear();
        w.sg1model->toggleChecked(row(w, "MSG-F4"));
        DialogScript script;
        script.how = DialogScript::Close;
        arm(w, script);
        w.btn_forwardsel->trigger();
        QVERIFY(script.seen);
        QVERIFY(m_env.boxes.isEmpty());

        // The window closed while the dialog waits: the forward ends with it.
        DialogScript closing;
        closing.how = DialogScript::CloseWindow;
        arm(w, closing);
        w.btn_forwardsel->trigger();
        QVERIFY(closing.seen);
        QVERIFY(m_env.boxes.isEmpty());

        // The context menu on a message not received does nothing at all.
        w.sg1ctl->setCurrentRow(row(w, "MSG-F4"));
        w.Przekanaemail1->trigger();

        // No SMTP server set up: said at once, no dialog, nothing fetched.
        smtpcfg.host.clear();
        m_env.boxes.clear();
        w.sg1ctl->setCurrentRow(row(w, "MSG-F1"));
        w.Przekanaemail1->trigger();
        QCOMPARE(m_env.boxes.size(), 1);
        QVERIFY(m_env.boxes.at(0).msg.startsWith(
            QString::fromUtf8("Nie skonfigurowano serwera poczty email.")));
        QVERIFY(!w.findChild<Tfm_sendmail *>());

        QVERIFY(logRows().isEmpty());
        QVERIFY(m_sink.messages().isEmpty());
        QVERIFY(m_env.fullReads().isEmpty());
        QVERIFY(w.btn_forwardsel->isEnabled() && w.Przekanaemail1->isEnabled());
    }

    // The context menu forwards the current message with no summary; the history then lists
    // the attempts of exactly that message.
    void contextMenuForwardAndHistory()
    {
        startSink({1});
        Tfm_msglist w;
        openInbox(w);
        w.sg1ctl->setCurrentRow(row(w, "MSG-F1"));
        DialogScript first;
        arm(w, first);
        w.Przekanaemail1->trigger();
        DialogScript second;
        second.to = QStringLiteral("nowy@example.pl");
        arm(w, second);
        w.Przekanaemail1->trigger();
        // The refused send shows its box only; the successful one nothing.
        QCOMPARE(m_env.boxes.size(), 1);
        QCOMPARE(m_sink.messages().size(), 1);
        QCOMPARE(SmtpSink::envelope(m_sink.messages().at(0)).value("rcpt_tos").toArray().size(), 2);
        QCOMPARE(w.statusBar()->currentMessage(),
                 QString::fromUtf8("Wiadomość została przekazana na email."));
        // Not refreshed: the mark comes with the next list.
        QCOMPARE(w.sg1model->grid().cell(colForwarded, row(w, "MSG-F1")), "0");

        const QVector<Tfwd_rec> shown = history(w, "MSG-F1");
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown.at(0).send_res.startsWith(QStringLiteral("Błąd: ")));
        QCOMPARE(shown.at(1).send_res, QStringLiteral("ok"));
        QCOMPARE(shown.at(1).to_e, QStringLiteral("nowy@example.pl"));
    }

    // A failed send says QUIT, and the server closes the connection while the failure box is
    // still up and running its own event loop: the program survives the socket going away
    // under the box, logs the failure and sends the next letter.
    void aFailureBoxOutlivesTheConnection()
    {
        // Over TLS the close takes a round of its own, so the socket goes during the box.
        startSink({1}, {}, QStringLiteral("starttls"));
        smtpcfg.authtype = 1;
        smtpcfg.ssltype = 2;
        smtpcfg.username = QStringLiteral("biuro");
        smtpcfg.pass = QStringLiteral("Tajne hasło");
        m_trustAnswer = mrYes;
        m_boxWaitMs = 500;
        const auto restore = qScopeGuard([this] {
            m_boxWaitMs = 0;
            m_trustAnswer = mrNo;
        });
        Tfm_msglist w;
        openInbox(w);
        check(w, {"MSG-F1", "MSG-F2"});
        DialogScript script;
        arm(w, script);
        w.btn_forwardsel->trigger();
        QVERIFY(script.seen);
        const QVector<LogRow> log = logRows();
        QCOMPARE(log.size(), 2);
        QVERIFY2(log.at(0).result.startsWith(QStringLiteral("Błąd: ")),
                 qPrintable(log.at(0).result));
        QCOMPARE(log.at(1).result, QStringLiteral("ok"));
        QCOMPARE(m_sink.messages().size(), 1);
        QVERIFY(m_sink.commands().contains("QUIT"));
        QVERIFY(
            m_env.boxes.at(1).msg.startsWith(QString::fromUtf8("Wysyłka nie powiodła się!\r\n")));
    }

    // A letter the server takes for some recipients and refuses for another: it went, so its
    // "ok" row and its mark stay; the refused address gets a failure row of its own with the
    // server's reply, the history shows both, and the summary names the address. The context
    // menu's single forward, which has no summary, says it in a box.
    void aRefusedRecipientIsReported()
    {
        startSink({}, {"odrzucony@example.pl"});
        Tfm_msglist w;
        openInbox(w);
        check(w, {"MSG-F1", "MSG-F2"});
        DialogScript script;
        script.to = QStringLiteral("Jan Kowalski <jan@example.pl>, Odrzucony@example.pl");
        arm(w, script);
        w.btn_forwardsel->trigger();
        QVERIFY(script.seen);

        QHash<QString, QStringList> byMessage; // "to_e|send_res" in the order logged
        for (const LogRow &r : logRows())
            byMessage[r.msgId] << r.to + '|' + r.result;
        const QString refused = QStringLiteral(
            "Odrzucony@example.pl|Błąd: 550 5.1.1 <Odrzucony@example.pl>: Recipient address "
            "rejected by the test");
        for (const char *id : {"MSG-F1", "MSG-F2"})
            QCOMPARE(byMessage.value(id), QStringList({script.to + "|ok", refused}));
        QCOMPARE(boxTexts(),
                 QStringList({QString::fromUtf8(
                     "Częściowy sukces: Wysyłka 2 wiadomości zakończona sukcesem.\r\n\r\n"
                     "Serwer poczty odrzucił adresy: Odrzucony@example.pl.\r\nDo tych "
                     "odbiorców wiadomości nie zostały wysłane.")}));
        QCOMPARE(w.sg1model->grid().cell(colForwarded, row(w, "MSG-F1")), "1");
        QCOMPARE(w.sg1model->grid().cell(colForwarded, row(w, "MSG-F2")), "1");
        const QStringList mails = m_sink.messages();
        QCOMPARE(mails.size(), 2);
        QCOMPARE(SmtpSink::envelope(mails.at(0)).value("rcpt_tos").toArray(),
                 QJsonArray({"jan@example.pl", kCc}));

        const QVector<Tfwd_rec> shown = history(w, "MSG-F1");
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(0).send_res, QStringLiteral("ok"));
        QCOMPARE(shown.at(1).to_e + '|' + shown.at(1).send_res, refused);

        m_env.boxes.clear();
        w.sg1ctl->setCurrentRow(row(w, "MSG-F3"));
        DialogScript single;
        single.to = script.to;
        arm(w, single);
        w.Przekanaemail1->trigger();
        QCOMPARE(m_env.boxes.size(), 1);
        QVERIFY2(m_env.boxes.at(0).caption == QString::fromUtf8("Częściowy sukces") &&
                     m_env.boxes.at(0).msg.contains(QStringLiteral("Odrzucony@example.pl")),
                 qPrintable(boxTexts().join('\n')));
        QCOMPARE(logRows().size(), 6);
    }

    // A server that greets and then never answers: the reply time-out ends the send as a
    // failure with its box and log row; a window closed during a send ends it the same way,
    // without a box. The attachment folder goes either way.
    void aServerThatStopsAnswering()
    {
        startSink();
        ScriptedSmtpServer stalled({"S: 220 stalled.test\r\n", "STALL"});
        smtpcfg.port = stalled.port();
        Tfm_msglist w;
        openInbox(w);
        w.sg1ctl->setCurrentRow(row(w, "MSG-F1"));
        DialogScript script;
        script.onRun = [](ForwardRun *run) {
            SmtpTimeouts timeouts;
            timeouts.replyMs = 300;
            run->SslSmtpClient()->setTimeouts(timeouts);
        };
        arm(w, script);
        w.Przekanaemail1->trigger();
        QVector<LogRow> log = logRows();
        QCOMPARE(log.size(), 1);
        QVERIFY2(log.at(0).result.startsWith(QStringLiteral("Błąd: ")),
                 qPrintable(log.at(0).result));
        QCOMPARE(m_env.boxes.size(), 1);
        QVERIFY(
            m_env.boxes.at(0).msg.startsWith(QString::fromUtf8("Wysyłka nie powiodła się!\r\n")));
        QCOMPARE(m_env.boxes.at(0).msg.mid(27), log.at(0).result.mid(6));
        QCOMPARE(leftovers(privateFolder()), QStringList());

        // The window closes while the server keeps silent (no reply time-out this time).
        ScriptedSmtpServer silent({"S: 220 silent.test\r\n", "STALL"});
        smtpcfg.port = silent.port();
        m_env.boxes.clear();
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, &w, [&] {
            const ForwardRun *run = w.findChild<ForwardRun *>();
            if (silent.hasClient() && run && run->sendstarted()) {
                closer.stop();
                w.close();
            }
        });
        closer.start();
        DialogScript again;
        arm(w, again);
        w.Przekanaemail1->trigger();
        log = logRows();
        QCOMPARE(log.size(), 2);
        QCOMPARE(log.at(1).result, QString::fromUtf8("Błąd: Wysyłka została przerwana."));
        QVERIFY(m_env.boxes.isEmpty());
        QVERIFY(!w.findChild<ForwardRun *>()); // and its client with it
        QVERIFY(!w.findChild<SmtpClient *>());
        QCOMPARE(leftovers(privateFolder()), QStringList());
    }

    // A server certificate that cannot be verified is asked about once, before the first
    // message: "Nie" sends nothing (no login, no letter), says why in one box (a single forward
    // too) and logs every message as refused; "Tak" keeps the fingerprint and the run goes out;
    // the next run asks nothing.
    void untrustedCertificateAskedOncePerRun()
    {
        startSink({}, {}, QStringLiteral("starttls"));
        smtpcfg.authtype = 1;
        smtpcfg.ssltype = 2;
        smtpcfg.username = QStringLiteral("biuro");
        smtpcfg.pass = QStringLiteral("Tajne hasło");
        const QStringList ids = {"MSG-F1", "MSG-F2"};
        const QString refused =
            QStringLiteral("Błąd: ") + SmtpText::certificateRefused("127.0.0.1", m_sink.port());
        auto questions = [this] {
            int n = 0;
            for (const MojDBoxCall &b : std::as_const(m_env.boxes))
                n += b.caption == QStringLiteral("Potwierdzenie") &&
                     b.msg.contains(m_sink.opensslFingerprint());
            return n;
        };

        m_trustAnswer = mrNo;
        {
            Tfm_msglist w;
            openInbox(w);
            check(w, ids);
            DialogScript script;
            arm(w, script);
            w.btn_forwardsel->trigger();
            QVERIFY(script.seen);
        }
        // The reason once for the run, then the summary.
        const QString refusedBox = QString::fromUtf8("Błąd: Wysyłka nie powiodła się!\r\n") +
                                   SmtpText::certificateRefused("127.0.0.1", m_sink.port());
        QCOMPARE(questions(), 1);
        QCOMPARE(boxTexts().mid(1),
                 QStringList({refusedBox, QStringLiteral("Błąd: Wysyłka nie powiodła się.")}));
        QVector<LogRow> log = logRows();
        QCOMPARE(log.size(), 2);
        QCOMPARE(log.at(0).result, refused);
        QCOMPARE(log.at(1).result, refused);
        QVERIFY(m_sink.messages().isEmpty());
        QCOMPARE(m_sink.commands(), (QStringList{"EHLO", "STARTTLS"}));
        QVERIFY(smtpcfg.certsha256.isEmpty());

        // A single forward has no summary: "Nie" still gets its box, never silence.
        m_env.boxes.clear();
        {
            Tfm_msglist w;
            openInbox(w);
            w.sg1ctl->setCurrentRow(row(w, "MSG-F1"));
            DialogScript script;
            arm(w, script);
            w.Przekanaemail1->trigger();
            QVERIFY(script.seen);
            QVERIFY(w.statusBar()->currentMessage().isEmpty());
        }
        QCOMPARE(questions(), 1);
        QCOMPARE(boxTexts().mid(1), QStringList({refusedBox}));
        log = logRows();
        QCOMPARE(log.size(), 3);
        QCOMPARE(log.last().result, refused);
        QVERIFY(m_sink.messages().isEmpty());

        for (const int answer : {int(mrYes), int(mrNo)}) {
            m_trustAnswer = answer;
            m_env.boxes.clear();
            Tfm_msglist w;
            openInbox(w);
            check(w, ids);
            DialogScript script;
            arm(w, script);
            w.btn_forwardsel->trigger();
            // Asked on the first of these runs only: the second finds the certificate trusted.
            QCOMPARE(questions(), answer == mrYes ? 1 : 0);
            QCOMPARE(boxTexts().last(),
                     QStringLiteral("Sukces: Wysyłka 2 wiadomości zakończona sukcesem."));
            QCOMPARE(smtpcfg.certsha256, m_sink.opensslFingerprint());
        }
        QCOMPARE(m_sink.messages().size(), 4);
        QCOMPARE(logRows().size(), 7);
        QCOMPARE(logRows().last().result, QStringLiteral("ok"));
    }

    // Defaults come from the mailbox of the first message, whatever mailboxes follow.
    void defaultsOfTheFirstMessagesMailbox()
    {
        startSink();
        Tfm_msglist w;
        openInbox(w, 1);
        w.sg1ctl->setCurrentRow(row(w, "MSG-G1"));
        DialogScript script;
        arm(w, script);
        w.Przekanaemail1->trigger();
        QCOMPARE(script.defaultTo, QStringLiteral("inna@example.pl"));
        QCOMPARE(script.defaultCc, QString());
        QCOMPARE(m_sink.messages().size(), 1);
    }
};

QTEST_MAIN(TestForwardSim)
#include "test_forward_sim.moc"
