// The simulator's mailbox resources, fault injection, request log and SNTP responder.
#include "test_sim_support.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <QtEndian>

namespace {

// Runs integration tests against a simulator process that init creates fresh for each test and
// cleanup releases, reaching it over HTTPS with a token obtained for a registered key. The get,
// list, generate and patch helpers wrap apiGet and httpsRequest for the default mailbox, and
// folder and ids pull single entries out of the JSON answers. The tests cover folder counts, reads
// that stamp a receipt date, attachment bytes, label moves, paging, admin-generated folders, start
// options and seeds the simulator must refuse, a streamed large attachment, injected faults and
// delays, the request log and the SNTP responder. Receipt dates and SNTP times are checked against
// this machine's clock plus 90 seconds, the figure init gives to start and obtainToken.
const QString mailbox = QStringLiteral("AE:PL-12345-67890-ABCDE-25");
// The seed's third mailbox: the large attachment and the hostile file names.
const QString filesMailbox = QStringLiteral("AE:PL-11111-22222-GHIJK-28");

// Searches a /numberMessages array by label and returns the first match. With no match it returns
// an empty object, so a missing folder reads as zero totals and empty strings and fails the
// comparison rather than crashing.
QJsonObject folder(const QJsonArray &counts, const QString &label)
{
    for (const QJsonValue &v : counts)
        if (v.toObject().value("label").toString() == label)
            return v.toObject();
    return {};
}

// Collects each message's messageMetadata.messageId in list order. A message without one
// contributes an empty string, so the list keeps the count and order for whole-list comparisons.
QStringList ids(const QJsonArray &messages)
{
    QStringList out;
    for (const QJsonValue &v : messages)
        out << v.toObject().value("messageMetadata").toObject().value("messageId").toString();
    return out;
}

// The peak resident memory of a process, from the kernel's own account.
qint64 peakKiB(qint64 pid)
{
    // The /proc status file exists only on Linux; -1 is returned when it cannot be opened, for
    // example after the process has exited.
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

// Each slot runs against its own simulator created in init. m_key is one key reused for every
// mailbox, but m_token is only for the default mailbox, so tests on another mailbox register the
// key there and obtain their own token.
class TestSimResources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void countsFollowTheSeed();
    void fullReadReceivesTheMessage();
    void attachmentsCarryTheSeededBytes();
    void moveChangesCountsAndRefusesSameFolder();
    void listsArePaged();
    void generatedFolderSuitsBenchmarks();
    void pagingRefusesBadParameters();
    void pageSizesAndFillFromCommandLine(); // and what stops the simulator from starting
    void largeAttachmentIsStreamed();
    void hostileNamesComeThroughAsGiven();
    void faultAnswersThenGoesAway();
    void delayedAnswerOutlastsClientTimeout();
    void requestLogRecordsWhatArrived();
    void sntpAnswersWithOffset();

private:
    // The resource path is relative to the default mailbox; apiGet adds the base path and the
    // bearer token.
    HttpAnswer get(const QByteArray &resource)
    {
        return apiGet(*m_sim, m_token, mailbox, resource);
    }
    // Metadata listing with extra query parameters. If the answer is not an object with a messages
    // array, the result is an empty array, so a failed request shows up as a size or id mismatch.
    QJsonArray list(const QByteArray &query)
    {
        return get("/messages?format=metadata&" + query)
            .json()
            .object()
            .value("messages")
            .toArray();
    }
    // Fills a folder of the mailbox through the admin request; its status.
    int generate(QJsonObject request)
    {
        // The default mailbox is filled in only when the caller gave no address, which lets a test
        // aim the request at an unknown mailbox and expect 404.
        if (!request.contains("address"))
            request.insert("address", mailbox);
        // Starts at 0, so if admin leaves it unset the result matches none of the codes the tests
        // expect.
        int status = 0;
        m_sim->admin("POST", "/admin/generate",
                     QJsonDocument(request).toJson(QJsonDocument::Compact), &status);
        return status;
    }
    HttpAnswer patch(const QByteArray &id, const QByteArray &body)
    {
        // The body is sent as given, not built from JSON, so tests can also send text that does
        // not parse.
        return httpsRequest(
            *m_sim, "PATCH",
            "/api/v3/" + mailbox.toLatin1() + "/messages/" + id + "/message_control_data", body,
            {{"Authorization", "Bearer " + m_token}, {"Content-Type", "application/json"}});
    }

    TestKey m_key;
    std::unique_ptr<SimProcess> m_sim;
    QByteArray m_token;
};

void TestSimResources::init()
{
    // A fresh simulator per test: reads and moves change its state.
    m_sim = std::make_unique<SimProcess>();
    // Where pageSizesAndFillFromCommandLine passes a seed file, the empty first option here keeps
    // the seed these tests count on. The 90 matches the offset checked in receipt dates and SNTP
    // answers.
    QVERIFY2(m_sim->start({{}, 90, false}), qPrintable(m_sim->errorString()));
    // The key's CSR must be registered for the mailbox before obtainToken can succeed for it. An
    // empty token fails init, which stops the test before it sends any requests.
    QVERIFY(m_sim->registerCsr(mailbox, m_key.csrPem()));
    m_token = obtainToken(*m_sim, mailbox, m_key.key(), 90);
    QVERIFY(!m_token.isEmpty());
}

void TestSimResources::cleanup()
{
    // Releasing the simulator here means the next init starts a new one, so reads and moves in one
    // test do not affect the counts seen by the next.
    m_sim.reset();
}

void TestSimResources::countsFollowTheSeed()
{
    const QJsonArray counts = get("/numberMessages").json().array();
    QStringList labels;
    for (const QJsonValue &v : counts)
        labels << v.toObject().value("label").toString();
    // The folder order is compared as a whole list, so adding or reordering a seed folder fails
    // here first.
    QCOMPARE(labels, QStringList({"INBOX", "SENT", "DRAFT", "OUTBOX", "TRASH", "LBL-FAKTURY"}));
    const QJsonObject inbox = folder(counts, "INBOX");
    QCOMPARE(inbox.value("numberOfUnreadMessages").toInt(), 1);
    QCOMPARE(inbox.value("total").toInt(), 2);
    // A user-defined folder has a label, a separate display name and the type "defined".
    QCOMPARE(folder(counts, "LBL-FAKTURY").value("name").toString(), QStringLiteral("Faktury"));
    QCOMPARE(folder(counts, "LBL-FAKTURY").value("type").toString(), QStringLiteral("defined"));
    QCOMPARE(folder(counts, "OUTBOX").value("total").toInt(), 0);
}

void TestSimResources::fullReadReceivesTheMessage()
{
    // Listing metadata does not count as receiving: MSG-0001 is still unopened and has no
    // receiptDate until the format=full read below.
    const QJsonArray before =
        get("/messages?format=metadata&label=INBOX").json().object().value("messages").toArray();
    QCOMPARE(before.size(), 2);
    const QJsonObject first = before.at(0).toObject();
    QCOMPARE(first.value("messageMetadata").toObject().value("messageId").toString(),
             QStringLiteral("MSG-0001"));
    QVERIFY(!first.value("messageMetadata").toObject().contains("receiptDate"));
    QCOMPARE(first.value("messageControlData").toObject().value("opened").toBool(), false);
    QCOMPARE(first.value("messageControlData").toObject().value("daysToReceive").toString(),
             QStringLiteral("14"));
    QCOMPARE(first.value("messageMetadata")
                 .toObject()
                 .value("from")
                 .toObject()
                 .value("contributor")
                 .toObject()
                 .value("companyName")
                 .toString(),
             QStringLiteral("Urząd Miasta Łódź"));

    const HttpAnswer full = get("/messages/MSG-0001?format=full");
    QCOMPARE(full.status, 200);
    const QJsonObject msg = full.json().array().at(0).toObject();
    QVERIFY(msg.value("textBody").toString().contains(QStringLiteral("Zażółć gęślą jaźń")));
    const QString receipt = msg.value("messageMetadata").toObject().value("receiptDate").toString();
    QVERIFY2(receipt.endsWith('Z'), qPrintable(receipt));
    // Stamped by the service's clock, which runs 90 s ahead of this machine's here.
    const qint64 skew = QDateTime::fromString(receipt, Qt::ISODateWithMs).toSecsSinceEpoch() -
                        (QDateTime::currentSecsSinceEpoch() + 90);
    // With skew = receipt − (now + 90), five seconds covers the delay between the server's stamp
    // and this line. A date missing the 90-second offset would be about 90 seconds off and fail.
    QVERIFY2(qAbs(skew) <= 5, qPrintable(receipt));

    // The full read drops INBOX's unread count from 1 to 0.
    QCOMPARE(folder(get("/numberMessages").json().array(), "INBOX")
                 .value("numberOfUnreadMessages")
                 .toInt(),
             0);
    const QJsonObject after = get("/messages?format=metadata&label=INBOX")
                                  .json()
                                  .object()
                                  .value("messages")
                                  .toArray()
                                  .at(0)
                                  .toObject();
    QCOMPARE(after.value("messageControlData").toObject().value("opened").toBool(), true);
    // Later listings return the date set at first receipt, compared as the exact string.
    QCOMPARE(after.value("messageMetadata").toObject().value("receiptDate").toString(), receipt);

    // A message received before keeps its receipt date.
    const QJsonObject old = get("/messages/MSG-0002?format=full").json().array().at(0).toObject();
    QCOMPARE(old.value("messageMetadata").toObject().value("receiptDate").toString(),
             QStringLiteral("2024-05-07T09:00:01.500Z"));
    // An unknown id gives 404 rather than an empty array.
    QCOMPARE(get("/messages/NO-SUCH?format=full").status, 404);
}

void TestSimResources::attachmentsCarryTheSeededBytes()
{
    const QJsonArray atts = get("/messages/MSG-0001?format=full")
                                .json()
                                .array()
                                .at(0)
                                .toObject()
                                .value("attachments")
                                .toArray();
    QCOMPARE(atts.size(), 2);
    for (const QJsonValue &v : atts) {
        const QJsonObject a = v.toObject();
        const QJsonObject meta = a.value("file").toObject().value("fileMetadata").toObject();
        // The content endpoint returns Base64 in file.file. Its decoded length must equal
        // fileMetadata.size: the text file must match exactly as UTF-8, and the other file only
        // needs to start with the PDF signature.
        const HttpAnswer content =
            get("/messages/MSG-0001/attachments/" + a.value("attachmentId").toString().toUtf8());
        QCOMPARE(content.status, 200);
        const QByteArray bytes = QByteArray::fromBase64(
            content.json().object().value("file").toObject().value("file").toString().toLatin1());
        QCOMPARE(bytes.size(), meta.value("size").toInt());
        if (meta.value("filename").toString() == "wezwanie.txt")
            QCOMPARE(QString::fromUtf8(bytes),
                     QStringLiteral("Treść wezwania: zażółć gęślą jaźń.\n"));
        else
            QVERIFY(bytes.startsWith("%PDF-"));
    }
    // An attachment id outside MSG-0001's two gives 404 on this message's path.
    QCOMPARE(get("/messages/MSG-0001/attachments/ATT-0004-1").status, 404);
}

void TestSimResources::moveChangesCountsAndRefusesSameFolder()
{
    // Adding a label moves the message out of INBOX rather than giving it both labels. INBOX goes
    // from 2 total and 1 unread to 1 and 0, and LBL-FAKTURY goes from 1 to 2, both unread, so the
    // unread state moves with the message.
    QCOMPARE(patch("MSG-0001", R"([{"op":"add","path":"labels","value":["LBL-FAKTURY"]}])").status,
             200);
    QCOMPARE(ids(list("label=INBOX")), QStringList({"MSG-0002"}));
    // It keeps its place in the mailbox's order, ahead of the folder's own message.
    QCOMPARE(ids(list("label=LBL-FAKTURY")), QStringList({"MSG-0001", "MSG-0004"}));
    const QJsonArray counts = get("/numberMessages").json().array();
    QCOMPARE(folder(counts, "INBOX").value("total").toInt(), 1);
    QCOMPARE(folder(counts, "INBOX").value("numberOfUnreadMessages").toInt(), 0);
    QCOMPARE(folder(counts, "LBL-FAKTURY").value("total").toInt(), 2);
    QCOMPARE(folder(counts, "LBL-FAKTURY").value("numberOfUnreadMessages").toInt(), 2);

    // The client writes non-ASCII label text as \u escapes; the same folder by either spelling.
    const HttpAnswer same =
        patch("MSG-0001", R"([{"op":"add","path":"labels","value":["LBL-\u0046AKTURY"]}])");
    // The escape decodes to the same label the message now has, so the move is refused with error
    // code UAAPI0091.
    QCOMPARE(same.status, 400);
    QCOMPARE(same.json().array().at(0).toObject().value("error").toString(),
             QStringLiteral("UAAPI0091"));

    // An unknown label and a body that is not JSON are 400. An unknown message is 404 even when
    // the body is valid.
    QCOMPARE(patch("MSG-0001", R"([{"op":"add","path":"labels","value":["NO-SUCH"]}])").status,
             400);
    QCOMPARE(patch("MSG-0001", "not json").status, 400);
    QCOMPARE(patch("NO-SUCH", R"([{"op":"add","path":"labels","value":["TRASH"]}])").status, 404);
}

void TestSimResources::listsArePaged()
{
    // The admin fill creates a 250-message folder that did not exist in the seed.
    QCOMPARE(generate({{"label", "LBL-DUZY"}, {"count", 250}}), 200);

    // The whole folder, page by page; the last page is short and the one after it empty.
    QStringList all;
    // Offsets 0, 100 and 200; for 200, min(100, 250 − 200) expects the short page of 50.
    for (int offset = 0; offset < 300; offset += 100) {
        const QStringList page =
            ids(list("label=LBL-DUZY&limit=100&offset=" + QByteArray::number(offset)));
        QCOMPARE(page.size(), std::min(100, 250 - offset));
        all << page;
    }
    // 250 distinct ids across the three pages means the pages neither overlap nor skip.
    QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 250);
    // An offset inside a page: 240 with limit 100 gives the last 10, the same as all.mid(240).
    QCOMPARE(ids(list("label=LBL-DUZY&limit=100&offset=240")), all.mid(240));
    QCOMPARE(list("label=LBL-DUZY&limit=100&offset=250").size(), 0);

    // Without a limit a small page; a larger limit than the service's maximum gets the maximum.
    QCOMPARE(ids(list("label=LBL-DUZY")), all.mid(0, 10));
    QCOMPARE(ids(list("label=LBL-DUZY&offset=25")), all.mid(25, 10));
    // Limits above the maximum are cut to 100 rather than refused. This includes a 20-digit value,
    // which is beyond the 64-bit range of about 1.8e19.
    QCOMPARE(ids(list("label=LBL-DUZY&limit=1000")), all.mid(0, 100));
    QCOMPARE(ids(list("label=LBL-DUZY&limit=99999999999999999999")), all.mid(0, 100));

    // Counts stay the folder's whole; receiving a message does not move it in the order.
    QCOMPARE(folder(get("/numberMessages").json().array(), "LBL-DUZY").value("total").toInt(), 250);
    // Reading the fourth message with format=full receives it, yet the next listing must still
    // give the same first ten in the same order.
    QCOMPARE(get("/messages/" + all.at(3).toLatin1() + "?format=full").status, 200);
    QCOMPARE(ids(list("label=LBL-DUZY")), all.mid(0, 10));
}

void TestSimResources::generatedFolderSuitsBenchmarks()
{
    // A 100-message fill checked for what a benchmark needs: distinct subjects, at least five
    // senders, a mix of read and unread messages, strictly descending timestamps and some
    // non-ASCII text.
    QCOMPARE(
        generate({{"label", "LBL-DUZY"}, {"name", QStringLiteral("Duży folder")}, {"count", 100}}),
        200);
    const QJsonArray messages = list("label=LBL-DUZY&limit=100");
    QCOMPARE(messages.size(), 100);

    // Varied, newest first, some received and some not.
    QSet<QString> subjects, senders;
    int unread = 0;
    QString previous;
    for (const QJsonValue &v : messages) {
        const QJsonObject md = v.toObject().value("messageMetadata").toObject();
        const bool opened =
            v.toObject().value("messageControlData").toObject().value("opened").toBool();
        subjects << md.value("subject").toString();
        senders << md.value("from")
                       .toObject()
                       .value("contributor")
                       .toObject()
                       .value("companyName")
                       .toString();
        unread += opened ? 0 : 1;
        // A generated message marked opened carries a receiptDate, and an unopened one does not.
        QCOMPARE(md.contains("receiptDate"), opened);
        const QString timestamp = md.value("timestamp").toString();
        // Timestamps are compared as strings, which orders them correctly only while they share
        // one fixed-width format.
        QVERIFY2(previous.isEmpty() || timestamp < previous, qPrintable(timestamp));
        previous = timestamp;
    }
    QCOMPARE(subjects.size(), 100);
    QVERIFY(senders.size() >= 5);
    QVERIFY(unread > 0 && unread < 100);
    QVERIFY(std::any_of(subjects.begin(), subjects.end(),
                        [](const QString &s) { return s.contains(QStringLiteral("ó")); }));

    const QJsonObject counts = folder(get("/numberMessages").json().array(), "LBL-DUZY");
    // The folder's unread count must equal the number of unopened messages counted in the listing.
    QCOMPARE(counts.value("numberOfUnreadMessages").toInt(), unread);
    QCOMPARE(counts.value("name").toString(), QStringLiteral("Duży folder"));
    QCOMPARE(counts.value("type").toString(), QStringLiteral("defined"));

    // A second fill goes on after the first, with ids of its own.
    QCOMPARE(generate({{"label", "LBL-DUZY"}, {"count", 5}}), 200);
    // The second fill is listed after the first 100, at offset 100.
    const QStringList tail = ids(list("label=LBL-DUZY&offset=100"));
    QCOMPARE(tail.size(), 5);
    // Its first id is not among the first fill's ids, so the numbering carries on instead of
    // restarting.
    QVERIFY(!ids(messages).contains(tail.first()));

    // A zero count and an empty label are 400; an unknown mailbox address is 404.
    QCOMPARE(generate({{"label", "LBL-DUZY"}, {"count", 0}}), 400);
    QCOMPARE(generate({{"label", ""}, {"count", 5}}), 400);
    QCOMPARE(generate({{"address", "AE:PL-00000-00000-XXXXX-00"}, {"label", "X"}, {"count", 5}}),
             404);
}

void TestSimResources::pagingRefusesBadParameters()
{
    // Zero, negative, non-numeric, empty, trailing-junk and fractional values are all malformed
    // and get 400 with UAAPI0004. By contrast, values that are too large are clamped, as
    // listsArePaged shows.
    for (const QByteArray query : {"limit=0", "limit=-1", "limit=abc", "limit=", "limit=5x",
                                   "offset=-1", "offset=1.5", "offset="}) {
        const HttpAnswer a = get("/messages?format=metadata&label=INBOX&" + query);
        QVERIFY2(a.status == 400, query);
        QCOMPARE(a.json().array().at(0).toObject().value("error").toString(),
                 QStringLiteral("UAAPI0004"));
    }
}

void TestSimResources::pageSizesAndFillFromCommandLine()
{
    // A second simulator alongside the one from init, started with page-size options and a
    // seven-message fill of the seeded folder.
    SimProcess sim;
    QVERIFY2(sim.start({}, {"--page-size", "3", "--max-page-size", "5", "--generate",
                            mailbox + "/LBL-FAKTURY=7"}),
             qPrintable(sim.errorString()));
    QVERIFY(sim.registerCsr(mailbox, m_key.csrPem()));
    const QByteArray token = obtainToken(sim, mailbox, m_key.key());
    auto page = [&](const QByteArray &query) {
        return ids(
            apiGet(sim, token, mailbox, "/messages?format=metadata&label=LBL-FAKTURY" + query)
                .json()
                .object()
                .value("messages")
                .toArray());
    };
    // The seeded message first, then the generated ones in the order they were made.
    const QStringList first = page("");
    // The default page of 3 comes from --page-size. limit=50 is cut to 5 by --max-page-size. With
    // 1 seeded and 7 generated messages, 8 in all, offset 5 leaves 3.
    QCOMPARE(first.size(), 3);
    QCOMPARE(first.first(), QStringLiteral("MSG-0004"));
    QCOMPARE(page("&limit=50").size(), 5);
    QCOMPARE(page("&limit=50").mid(0, 3), first);
    QCOMPARE(page("&offset=5&limit=5").size(), 3);
    QCOMPARE(folder(apiGet(sim, token, mailbox, "/numberMessages").json().array(), "LBL-FAKTURY")
                 .value("total")
                 .toInt(),
             8);

    // Options that cannot be met stop the simulator before it listens.
    for (const QStringList &bad : {QStringList{"--page-size", "0"},
                                   QStringList{"--page-size", "20", "--max-page-size", "10"},
                                   QStringList{"--generate", mailbox + "/LBL-X=0"},
                                   QStringList{"--generate", "AE:PL-00000-00000-XXXXX-00/LBL-X=5"},
                                   QStringList{"--generate", mailbox + "=5"}}) {
        // The cases are a page size of zero, a default page above the maximum, an empty fill, an
        // unknown mailbox, and a fill with no folder label. Each must make start return false.
        SimProcess refused;
        QVERIFY2(!refused.start({}, bad), qPrintable(bad.join(' ')));
    }
    // So do attachments it could not serve as seeded, rather than sending other bytes.
    QTemporaryDir dir;
    // The first case has a Base64 value containing '*', which is outside the Base64 alphabet; the
    // second has a negative generated size.
    for (const char *attachment : {R"({"attachmentId": "A", "contentBase64": "JVBERi0x*LjQK"})",
                                   R"({"attachmentId": "A", "generatedSize": -1})"}) {
        // The same file is truncated and rewritten for each case, so the attachment entry is the
        // only thing that differs between the two seeds.
        QFile seed(dir.filePath("seed.json"));
        QVERIFY(seed.open(QIODevice::WriteOnly | QIODevice::Truncate));
        seed.write(R"({"mailboxes": [{"address": "AE:PL-12345-67890-ABCDE-25", "messages": [)"
                   R"({"messageId": "M", "label": "INBOX", "attachments": [)" +
                   QByteArray(attachment) + "]}]}]}");
        seed.close();
        SimProcess refused;
        QVERIFY2(!refused.start({seed.fileName(), 0, false}), attachment);
    }
}

void TestSimResources::largeAttachmentIsStreamed()
{
    QVERIFY(m_sim->registerCsr(filesMailbox, m_key.csrPem()));
    const QByteArray token = obtainToken(*m_sim, filesMailbox, m_key.key(), 90);
    // 50 × 1024 × 1024 = 52,428,800 bytes.
    const qint64 size = 50 * 1024 * 1024;
    const QJsonObject meta = apiGet(*m_sim, token, filesMailbox, "/messages/MSG-2001?format=full")
                                 .json()
                                 .array()
                                 .at(0)
                                 .toObject()
                                 .value("attachments")
                                 .toArray()
                                 .at(0)
                                 .toObject()
                                 .value("file")
                                 .toObject()
                                 .value("fileMetadata")
                                 .toObject();
    QCOMPARE(meta.value("size").toInteger(), size);

    // A 60-second timeout allows for a body of about 67 MiB of Base64 text.
    const HttpAnswer a = httpsRequest(*m_sim, "GET",
                                      "/api/v3/" + filesMailbox.toLatin1() +
                                          "/messages/MSG-2001/attachments/ATT-2001-1",
                                      {}, {{"Authorization", "Bearer " + token}}, 60000);
    QCOMPARE(a.status, 200);
    const QJsonDocument doc = a.json();
    QVERIFY(doc.isObject());
    // With AbortOnBase64DecodingErrors, any character outside the alphabet fails the whole decode.
    // The result then converts to false, which the next line checks.
    const auto bytes = QByteArray::fromBase64Encoding(
        doc.object().value("file").toObject().value("file").toString().toLatin1(),
        QByteArray::AbortOnBase64DecodingErrors);
    QVERIFY(bytes);
    QCOMPARE(bytes.decoded.size(), size);
    // The generated content, worked out by an independent implementation of its definition.
    QCOMPARE(QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).toHex(),
             QByteArray("96909e49ed6ecb4be7b8bfd9f7a1255e3331ffd16a9635c0416aca90da60733c"));
    // Written piece by piece: the simulator never held the file, let alone its Base64 text.
    const qint64 peak = peakKiB(m_sim->pid());
    QVERIFY2(peak > 0 && peak < 40 * 1024, qPrintable(QString::number(peak) + " KiB"));
}

void TestSimResources::hostileNamesComeThroughAsGiven()
{
    QVERIFY(m_sim->registerCsr(filesMailbox, m_key.csrPem()));
    const QByteArray token = obtainToken(*m_sim, filesMailbox, m_key.key(), 90);
    // Path traversal, an absolute path, a backslash, control and escape characters, device names
    // and an over-long name: each must come back exactly as seeded, in seed order.
    const QStringList expected{"../../x.txt",
                               "/etc/x",
                               "a\\b.txt",
                               "..",
                               QString("raport") + QChar(0) + ".pdf.exe",
                               "linia1\r\nlinia2\t\x1b[31m.txt",
                               "CON.txt",
                               "NUL",
                               QString(296, QChar(0x017C)) + ".txt"};
    const QJsonArray atts = apiGet(*m_sim, token, filesMailbox, "/messages/MSG-2002?format=full")
                                .json()
                                .array()
                                .at(0)
                                .toObject()
                                .value("attachments")
                                .toArray();
    QStringList names;
    for (int i = 0; i < atts.size(); ++i) {
        const QJsonObject att = atts.at(i).toObject();
        names << att.value("file")
                     .toObject()
                     .value("fileMetadata")
                     .toObject()
                     .value("filename")
                     .toString();
        const HttpAnswer content = apiGet(*m_sim, token, filesMailbox,
                                          "/messages/MSG-2002/attachments/" +
                                              att.value("attachmentId").toString().toLatin1());
        // The i-th attachment's content carries its number counted from 1, so the contents also
        // confirm the order of names.
        QCOMPARE(QByteArray::fromBase64(content.json()
                                            .object()
                                            .value("file")
                                            .toObject()
                                            .value("file")
                                            .toString()
                                            .toLatin1()),
                 "Plik numer " + QByteArray::number(i + 1) + "\n");
    }
    QCOMPARE(names, expected);
    QCOMPARE(names.last().size(), 300);
}

void TestSimResources::faultAnswersThenGoesAway()
{
    // times 1 lets the fault answer once; the reason and body replace the real answer's.
    m_sim->fault({{"method", "GET"},
                  {"path", "/numberMessages$"},
                  {"status", 202},
                  {"reason", "Accepted"},
                  {"body", R"([{"status":"Trwa przygotowanie danych"}])"},
                  {"times", 1}});
    // The method filter: a PATCH does not meet the fault.
    QCOMPARE(patch("MSG-0001", R"([{"op":"add","path":"labels","value":["TRASH"]}])").status, 200);
    const HttpAnswer busy = get("/numberMessages");
    QCOMPARE(busy.status, 202);
    QCOMPARE(busy.reason, QByteArray("Accepted"));
    QCOMPARE(busy.json().array().at(0).toObject().value("status").toString(),
             QStringLiteral("Trwa przygotowanie danych"));
    // The single allowed answer has been used, so the next request gets the real counts.
    QCOMPARE(get("/numberMessages").status, 200);

    m_sim->fault(
        {{"path", "messages"}, {"status", 200}, {"body", "{\"messages\":[tru"}, {"times", -1}});
    QCOMPARE(get("/messages?format=metadata&label=INBOX").body, QByteArray("{\"messages\":[tru"));
    QCOMPARE(get("/messages?format=metadata&label=INBOX").body, QByteArray("{\"messages\":[tru"));
    m_sim->clearFaults();
    // After clearFaults the listing parses again.
    QVERIFY(get("/messages?format=metadata&label=INBOX").json().isObject());
}

void TestSimResources::delayedAnswerOutlastsClientTimeout()
{
    // A fault with only a delay holds the real answer back for 3000 ms.
    m_sim->fault({{"path", "numberMessages"}, {"delayMs", 3000}});
    const HttpAnswer stalled =
        httpsRequest(*m_sim, "GET", "/api/v3/" + mailbox.toLatin1() + "/numberMessages", {},
                     {{"Authorization", "Bearer " + m_token}}, 500);
    // The client gives up after 500 ms, long before the delayed answer, so the request ends as
    // canceled.
    QCOMPARE(stalled.error, QNetworkReply::OperationCanceledError);
    // The delay was the only change: the next answer is the real one.
    QCOMPARE(get("/numberMessages").status, 200);
}

void TestSimResources::requestLogRecordsWhatArrived()
{
    // Clearing first leaves only the two requests below in the log, in arrival order.
    m_sim->clearRequests();
    get("/messages?format=metadata&label=LBL%20X%C5%81");
    patch("MSG-0002", R"([{"op":"add","path":"labels","value":["TRASH"]}])");
    m_sim->admin("GET", "/admin/requests"); // admin requests are not logged

    const QJsonArray log = m_sim->requests();
    // Two entries, not three: the admin GET is not counted.
    QCOMPARE(log.size(), 2);
    const QJsonObject g = log.at(0).toObject();
    QCOMPARE(g.value("method").toString(), QStringLiteral("GET"));
    QCOMPARE(g.value("path").toString(), "/api/v3/" + mailbox + "/messages");
    // The query is logged as it arrived, with its percent-encoding intact rather than decoded.
    QCOMPARE(g.value("query").toString(), QStringLiteral("format=metadata&label=LBL%20X%C5%81"));
    QCOMPARE(g.value("headers").toObject().value("Authorization").toString(),
             QString::fromLatin1("Bearer " + m_token));
    const QJsonObject p = log.at(1).toObject();
    QCOMPARE(p.value("method").toString(), QStringLiteral("PATCH"));
    QCOMPARE(p.value("path").toString(),
             "/api/v3/" + mailbox + "/messages/MSG-0002/message_control_data");
    QCOMPARE(p.value("body").toString(),
             QStringLiteral(R"([{"op":"add","path":"labels","value":["TRASH"]}])"));
    QCOMPARE(p.value("headers").toObject().value("Content-Type").toString(),
             QStringLiteral("application/json"));
}

void TestSimResources::sntpAnswersWithOffset()
{
    QUdpSocket socket;
    QVERIFY(socket.bind(QHostAddress::LocalHost, 0));
    QSignalSpy ready(&socket, &QUdpSocket::readyRead);

    // Not a client request (mode 1, and a short packet): no answer.
    QByteArray symmetric(48, '\0');
    // Byte 0 packs the leap indicator (top two bits), the version (next three) and the mode (low
    // three): (4 << 3) | 1 = 0x21 is version 4, mode 1.
    symmetric[0] = char((4 << 3) | 1);
    socket.writeDatagram(symmetric, QHostAddress::LocalHost, quint16(m_sim->ntpPort()));
    // A 20-byte datagram is shorter than the 48-byte NTP header.
    socket.writeDatagram(QByteArray(20, char(0x23)), QHostAddress::LocalHost,
                         quint16(m_sim->ntpPort()));

    QByteArray request(48, '\0');
    request[0] = char((4 << 3) | 3); // version 4, client
    const QByteArray originate = QByteArray::fromHex("0102030405060708");
    // The client's transmit time at bytes 40–47 must come back in the reply's originate field at
    // bytes 24–31.
    request.replace(40, 8, originate);
    socket.writeDatagram(request, QHostAddress::LocalHost, quint16(m_sim->ntpPort()));
    // The responder handles datagrams in order, so an answer to either probe would come first.
    QVERIFY(ready.wait(3000));
    // Only the first pending datagram is read; since it must be the answer to the real request,
    // neither probe was answered.
    QByteArray reply(int(socket.pendingDatagramSize()), '\0');
    socket.readDatagram(reply.data(), reply.size());

    QCOMPARE(reply.size(), 48);
    // The low three bits give mode 4 (server); byte 1 is the stratum, here 1.
    QCOMPARE(int(uchar(reply[0])) & 7, 4);
    QCOMPARE(int(uchar(reply[1])), 1);
    QCOMPARE(reply.mid(24, 8), originate);
    // The transmit seconds at byte 40 count from 1900; subtracting 2208988800, the seconds from
    // 1900 to 1970, gives Unix time.
    const qint64 transmit = qint64(qFromBigEndian<quint32>(reply.constData() + 40)) - 2208988800LL;
    // The answer must be within 2 seconds of this machine's clock plus the 90-second offset.
    QVERIFY(qAbs(transmit - (QDateTime::currentSecsSinceEpoch() + 90)) <= 2);
}

QTEST_GUILESS_MAIN(TestSimResources)
#include "test_sim_resources.moc"
