// A message made ready for forwarding: the template facts of its full answer, its attachments
// written into a folder of their own (and what happens when some cannot be had), the filled
// templates, and the summary of a run.

#include "browse/PrivateFiles.h"
#include "forward/ForwardRules.h"
#include "service/Resources.h"
#include "storage/TarnvelError.h"
#include "storage/fvar.h"

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QJsonValue answer(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).array();
}

const QByteArray kMessage = R"([{
  "textBody": "Treść pisma",
  "messageMetadata": {
    "subject": "Wezwanie",
    "timestamp": "2024-12-31T23:30:00Z",
    "receiptDate": "2024-07-01T22:30:00.000Z",
    "from": {"contributor": {"companyName": "Urząd Miasta", "firstName": "Jan"}}
  },
  "attachments": [
    {"attachmentId": "A1", "file": {"fileMetadata": {"filename": "pismo.pdf", "size": 3}}},
    {"attachmentId": "A2", "file": {"fileMetadata": {"filename": "a:b.txt"}}},
    {"attachmentId": "A3", "file": {"fileMetadata": {"filename": "a?b.txt"}}}
  ]
}])";

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TestForwardExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fieldsOfAFullMessage()
    {
        QVector<TMsgFileList> files;
        const TMsgemail m = exportfields(answer(kMessage), QStringLiteral("Biuro"), 2,
                                         QStringLiteral("M1"), &files);
        QVERIFY(m.failure.isEmpty());
        QCOMPARE(m.msgbody, QStringLiteral("Treść pisma"));
        QCOMPARE(m.from, QStringLiteral("Urząd Miasta"));
        QCOMPARE(m.subject, QStringLiteral("Wezwanie"));
        // Warsaw dates: the new year and a summer night, both past midnight there.
        QCOMPARE(m.dwplyw, QStringLiteral("2025-01-01"));
        QCOMPARE(m.datador, QStringLiteral("2024-07-02"));
        QCOMPARE(m.skrzynka, QStringLiteral("Biuro"));
        QCOMPARE(files.size(), 3);
        QCOMPARE(files.at(0).attachmentId, QStringLiteral("A1"));
        QCOMPARE(files.at(0).mbox_idx, 2);
        QCOMPARE(files.at(0).messageid, QStringLiteral("M1"));
        QCOMPARE(files.at(1).size, 0);
    }

    void missingMembersLeaveFieldsEmpty()
    {
        QVector<TMsgFileList> files;
        const TMsgemail m =
            exportfields(answer(R"([{"messageMetadata": {"from": "x", "timestamp": "not a time"},
                        "attachments": {"a": 1}}])"),
                         QString(), 0, QStringLiteral("M"), &files);
        QVERIFY(m.failure.isEmpty());
        QVERIFY(m.msgbody.isEmpty() && m.from.isEmpty() && m.subject.isEmpty());
        QVERIFY(m.dwplyw.isEmpty() && m.datador.isEmpty());
        QVERIFY(files.isEmpty());
    }

    // Without the message there is nothing to forward: the record says why.
    void noMessageIsAFailure()
    {
        for (const QByteArray &json : {QByteArray("[]"), QByteArray("{}"), QByteArray()}) {
            QVector<TMsgFileList> files;
            const TMsgemail m =
                exportfields(QJsonDocument::fromJson(json).isObject()
                                 ? QJsonValue(QJsonDocument::fromJson(json).object())
                                 : answer(json),
                             QString(), 0, QStringLiteral("M"), &files);
            QVERIFY2(!m.failure.isEmpty(), json.constData());
            QVERIFY(m.msgbody.isEmpty());
        }
    }

    void attachmentsAreWrittenUnderCleanDistinctNames()
    {
        QTemporaryDir base;
        QVector<TMsgFileList> files;
        TMsgemail m = exportfields(answer(kMessage), {}, 0, QStringLiteral("M1"), &files);
        saveattachments(m, files, base.path(), [](const TMsgFileList &f, StagedFile &out) {
            out.device().write("content of " + f.attachmentId.toUtf8());
            return true;
        });
        QVERIFY(m.failure.isEmpty());
        QVERIFY(m.tmpdir.startsWith(base.path()));
        QCOMPARE(QFileInfo(m.tmpdir).fileName().size(), 12);
        // "a:b.txt" and "a?b.txt" clean to one name; both files must reach the recipient.
        QCOMPARE(m.files, QStringList({"pismo.pdf", "a_b.txt", "a_b (2).txt"}));
        QCOMPARE(readFile(QDir(m.tmpdir).filePath("a_b.txt")), QByteArray("content of A2"));
        QCOMPARE(readFile(QDir(m.tmpdir).filePath("a_b (2).txt")), QByteArray("content of A3"));
        QCOMPARE(QDir(m.tmpdir).entryList(QDir::Files).size(), 3);
    }

    // A name too long for the file system is cut in its stem: the recipient's mail program
    // still knows the file by its extension.
    void longNamesKeepTheirExtension()
    {
        TMsgFileList a;
        a.filename = QString(300, QLatin1Char('a')) + QStringLiteral(".pdf");
        TMsgFileList b;
        b.filename = QString(200, QChar(u'ż')) + QStringLiteral(".pdf");
        const QStringList names = exportfilenames({a, b});
        QCOMPARE(names.value(0), QString(251, QLatin1Char('a')) + QStringLiteral(".pdf"));
        QVERIFY2(names.value(1).endsWith(QStringLiteral(".pdf")), qPrintable(names.value(1)));
        QVERIFY(names.value(1).toUtf8().size() <= 255);
    }

    // One of three that could not be had: the other two are there, and the record says the
    // message is not whole, naming the missing file.
    void aMissingAttachmentMakesTheMessageIncomplete()
    {
        QTemporaryDir base;
        QVector<TMsgFileList> files;
        TMsgemail m = exportfields(answer(kMessage), {}, 0, QStringLiteral("M1"), &files);
        saveattachments(m, files, base.path(), [](const TMsgFileList &f, StagedFile &out) {
            if (f.attachmentId == QLatin1String("A1"))
                return false;
            out.device().write("x");
            return true;
        });
        QCOMPARE(m.files.size(), 2);
        QVERIFY(m.failure.contains(QStringLiteral("pismo.pdf")));
        // An empty answer counts as none.
        TMsgemail e = exportfields(answer(kMessage), {}, 0, QStringLiteral("M1"), &files);
        saveattachments(e, files, base.path(),
                        [](const TMsgFileList &, StagedFile &) { return true; });
        QVERIFY(e.files.isEmpty());
        QVERIFY(!e.failure.isEmpty());
        m.from = QStringLiteral("Urząd");
        m.subject = QStringLiteral("Wezwanie");
        QCOMPARE(extractionerrortext(m), QStringLiteral("Błąd ekstrakcji załączników\r\nOd: "
                                                        "Urząd\r\nTemat: Wezwanie\r\nData "
                                                        "wpływu: 2025-01-01"));
    }

    void noAttachmentsNoFolder()
    {
        QTemporaryDir base;
        TMsgemail m;
        saveattachments(m, {}, base.path(),
                        [](const TMsgFileList &, StagedFile &) { return true; });
        QVERIFY(m.tmpdir.isEmpty());
        QVERIFY(QDir(base.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }

    void aFolderThatCannotBeMadeIsAFailure()
    {
        QVector<TMsgFileList> files;
        TMsgemail m = exportfields(answer(kMessage), {}, 0, QStringLiteral("M1"), &files);
        saveattachments(m, files, QStringLiteral("/nonexistent/tarnvel"),
                        [](const TMsgFileList &, StagedFile &) { return true; });
        QVERIFY(m.tmpdir.isEmpty());
        QVERIFY(m.files.isEmpty());
        QVERIFY(!m.failure.isEmpty());
    }

    // The folder is recorded before the first file, so that a caller can remove what was
    // written when the disk refuses the rest.
    void aWriteErrorIsRaisedWithTheFolderKnown()
    {
        QTemporaryDir base;
        QVector<TMsgFileList> files;
        TMsgemail m = exportfields(answer(kMessage), {}, 0, QStringLiteral("M1"), &files);
        bool raised = false;
        try {
            saveattachments(m, files, base.path(),
                            [](const TMsgFileList &, StagedFile &out) -> bool {
                                out.device().write("x");
                                out.writeerror();
                            });
        } catch (const TarnvelError &) {
            raised = true;
        }
        QVERIFY(raised);
        QVERIFY(QFileInfo(m.tmpdir).isDir());
    }

    void templates_data()
    {
        QTest::addColumn<QString>("tmpl");
        QTest::addColumn<QString>("filled");
        QTest::newRow("subject") << "Tarnvel - <temat>"
                                 << "Tarnvel - Wezwanie <b>";
        QTest::newRow("all five, any case, twice")
            << "<NADAWCA>|<Skrzynka>|<temat>|<Data Wplyw>|<data dor>|<temat>"
            << "Urząd Wezwanie <b>|Biuro|Wezwanie <b>|2025-01-01|2025-01-02|Wezwanie <b>";
        QTest::newRow("no markers") << "Przekazana wiadomość"
                                    << "Przekazana wiadomość";
    }
    // Each marker alone, in lower, upper and mixed letter case; a misspelt one stays. The
    // sender's own "<temat>" is filled too, as "<nadawca>" goes first.
    void eachMarkerInAnyCase_data()
    {
        QTest::addColumn<QString>("tmpl");
        QTest::addColumn<QString>("filled");
        const QList<std::pair<QString, QString>> markers = {
            {"<nadawca>", "Urząd Wezwanie <b>"}, {"<skrzynka>", "Biuro"},
            {"<temat>", "Wezwanie <b>"},         {"<data wplyw>", "2025-01-01"},
            {"<data dor>", "2025-01-02"},
        };
        for (const auto &[marker, value] : markers) {
            QString mixed = marker;
            for (qsizetype i = 0; i < mixed.size(); i += 2)
                mixed[i] = mixed.at(i).toUpper();
            for (const QString &written : {marker, marker.toUpper(), mixed})
                QTest::addRow("%s", qPrintable(written)) << "[" + written + "]"
                                                         << "[" + value + "]";
        }
        QTest::newRow("misspelt stays") << "<data  dor><temat >"
                                        << "<data  dor><temat >";
    }
    void eachMarkerInAnyCase() { templates(); }

    void templates()
    {
        QFETCH(QString, tmpl);
        QFETCH(QString, filled);
        TMsgemail source;
        // The sender's own "<temat>" is replaced too: "<nadawca>" goes first.
        source.from = QStringLiteral("Urząd <temat>");
        source.skrzynka = QStringLiteral("Biuro");
        source.subject = QStringLiteral("Wezwanie <b>");
        source.dwplyw = QStringLiteral("2025-01-01");
        source.datador = QStringLiteral("2025-01-02");
        QCOMPARE(filltemplate(tmpl, source), filled);
    }

    // Which checked rows the tool bar forwards. A row: R received, U not received, N the
    // service did not say, X no message; + checked, - not. Forwarded: "id@mailbox" in list
    // order, or "stop N" when row N refuses the whole selection.
    void forwardSelection_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("forwarded");
        QTest::newRow("nothing checked") << "R- U- R-"
                                         << "";
        QTest::newRow("checked received rows, top to bottom") << "R+ R- R+"
                                                              << "M1@1 M3@3";
        QTest::newRow("an unchecked unreceived row is no obstacle") << "U- R+"
                                                                    << "M2@2";
        QTest::newRow("a checked unreceived row stops it") << "R+ R+ U+"
                                                           << "stop 3";
        QTest::newRow("the first of two is named") << "U- U+ R+ U+"
                                                   << "stop 2";
        QTest::newRow("received not said: forwarded") << "N+ R+"
                                                      << "M1@1 M2@2";
        QTest::newRow("a row without a message is skipped") << "X+ R+"
                                                            << "M2@2";
    }
    void forwardSelection()
    {
        QFETCH(QString, rows);
        QFETCH(QString, forwarded);
        MessageGrid grid;
        const QStringList spec = rows.split(' ');
        for (int r = 1; r <= spec.size(); ++r)
            grid.fill({MessageSummary()}, r, QStringLiteral("Biuro"));
        for (int r = 1; r <= spec.size(); ++r) {
            const QChar state = spec.at(r - 1).at(0);
            grid.setCell(colMessageId, r, QStringLiteral("M%1").arg(r));
            grid.setCell(colOpened, r, state == 'R' ? "1" : state == 'U' ? "0" : "");
            if (state == 'X')
                grid.setCell(colMailbox, r, QString());
            grid.setCell(colChecked, r, spec.at(r - 1).at(1) == '+' ? "1" : "0");
        }
        QCOMPARE(grid.rowCount(), int(spec.size()) + 1);
        const ForwardSelection selection = checkedforforward(grid);
        QStringList got;
        if (selection.notReceivedRow >= 1) {
            QVERIFY(selection.messages.isEmpty());
            got << QStringLiteral("stop %1").arg(selection.notReceivedRow);
        }
        for (const TMsgforsend &m : selection.messages)
            got << m.messageid + '@' + QString::number(m.mbox_idx);
        QCOMPARE(got.join(' '), forwarded);
    }

    void refusedRecipients()
    {
        const QList<RefusedRecipient> r = refusedrecipients(
            {"a@b.pl: 550 5.1.1 <a@b.pl>: Recipient address rejected", "c@d.pl: 553 no: such"});
        QCOMPARE(r.size(), 2);
        QCOMPARE(r.at(0).address, QStringLiteral("a@b.pl"));
        QCOMPARE(r.at(0).reply, QStringLiteral("550 5.1.1 <a@b.pl>: Recipient address rejected"));
        QCOMPARE(r.at(1).address, QStringLiteral("c@d.pl"));
        QCOMPARE(r.at(1).reply, QStringLiteral("553 no: such"));
    }

    void outgoingMail()
    {
        TMsgemail source;
        source.subject = QStringLiteral("Wezwanie");
        source.from = QStringLiteral("Urząd");
        source.msgbody = QStringLiteral("Treść");
        source.tmpdir = QStringLiteral("/tmp/x");
        source.files = {QStringLiteral("a.pdf")};
        Tsmtpcfg cfg;
        cfg.from = QStringLiteral("biuro@example.pl");
        cfg.subject = QStringLiteral("Tarnvel - <temat>");
        cfg.bodyheader =
            QStringLiteral("Przekazana wiadomość z systemu eDoręczeń\r\nOd: <nadawca>");
        const TMsgemail m =
            outgoingmail(source, cfg, QStringLiteral("a@b.pl"), QStringLiteral("c@d.pl"));
        // An empty display name leaves one blank before the address.
        QCOMPARE(m.from, QStringLiteral(" <biuro@example.pl>"));
        QCOMPARE(m.subject, QStringLiteral("Tarnvel - Wezwanie"));
        QCOMPARE(m.msgbody,
                 QStringLiteral("Przekazana wiadomość z systemu eDoręczeń\r\nOd: Urząd\r\nTreść"));
        QCOMPARE(m.sendto, QStringLiteral("a@b.pl"));
        QCOMPARE(m.cc, QStringLiteral("c@d.pl"));
        QCOMPARE(m.files, source.files);
        QCOMPARE(m.tmpdir, source.tmpdir);
        QVERIFY(m.dwplyw.isEmpty() && m.skrzynka.isEmpty());
    }

    void probableDelivery()
    {
        const QDateTime now(QDate(2025, 3, 1), QTime(0, 30, 0, 7));
        QCOMPARE(probabledelivery(now, 5),
                 QStringLiteral("PRAWDOPODOBNA chwila doręczenia w zakresie: od 2025-02-28 "
                                "23:30:05.007 do 2025-03-01 00:30:05.007"));
    }

    void summary_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("sent");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refresh");
        QTest::addColumn<QStringList>("refused");
        const QString refusedText = QStringLiteral(
            "\r\n\r\nSerwer poczty odrzucił adresy: a@b.pl, c@d.pl.\r\nDo tych odbiorców "
            "wiadomości nie zostały wysłane.");
        const QStringList twice = {"a@b.pl", "c@d.pl", "A@b.pl"};
        QTest::newRow("all, some addresses refused")
            << 3 << 3 << false << "Częściowy sukces"
            << "Wysyłka 3 wiadomości zakończona sukcesem." + refusedText << true << twice;
        QTest::newRow("some, some addresses refused")
            << 3 << 2 << false << "Częściowy sukces"
            << "Wysłano 2 z 3 wiadomości. Pozostałe nie zostały wysłane." + refusedText << true
            << twice;
        QTest::newRow("nothing") << 0 << 0 << false << "Informacja"
                                 << "Brak wiadomości do wysłania." << false << QStringList();
        QTest::newRow("cancelled") << 3 << 0 << true << ""
                                   << "" << false << QStringList();
        QTest::newRow("all") << 3 << 3 << false << "Sukces"
                             << "Wysyłka 3 wiadomości zakończona sukcesem." << true
                             << QStringList();
        QTest::newRow("none") << 3 << 0 << false << "Błąd"
                              << "Wysyłka nie powiodła się." << false << QStringList();
        QTest::newRow("some") << 3 << 2 << false << "Częściowy sukces"
                              << "Wysłano 2 z 3 wiadomości. Pozostałe nie zostały wysłane." << true
                              << QStringList();
    }
    void summary()
    {
        QFETCH(int, n);
        QFETCH(int, sent);
        QFETCH(bool, cancelled);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        QFETCH(bool, refresh);
        QFETCH(QStringList, refused);
        const ForwardSummary s = forwardsummary(n, sent, cancelled, refused);
        QCOMPARE(s.caption, caption);
        QCOMPARE(s.text, text);
        QCOMPARE(s.refreshList, refresh);
    }
};

QTEST_GUILESS_MAIN(TestForwardExport)
#include "test_forward_export.moc"
