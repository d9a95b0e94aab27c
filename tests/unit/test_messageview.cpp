// What the message pane takes from a list row and from a full message.

#include "browse/AttachmentFiles.h"
#include "browse/MessageGrid.h"
#include "browse/MessageView.h"
#include "service/Resources.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

// Checks what the message pane reads: readmessagecontent on a full-message answer, headersfromrow
// and rowmessage on rows of a filled MessageGrid, and attachmentrecords on an attachments array.
// The local helper turns single-quoted test JSON into a QJsonValue. It gives Undefined when the
// text is neither an array nor an object, so malformed answers reach the readers as no value. Each
// case feeds well-formed, sparse and ill-typed input and checks which fields are set, left unset
// or emptied.
QJsonValue json(const char *text)
{
    QJsonParseError error{};
    // Single quotes become double quotes so the JSON can sit in C strings without escapes, which
    // means no test text can hold an apostrophe of its own.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text).replace('\'', '"'), &error);
    if (doc.isArray())
        return doc.array();
    if (doc.isObject())
        return doc.object();
    return QJsonValue(QJsonValue::Undefined);
}

} // namespace

class TestMessageView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fullMessageReplacesWhatItHas()
    {
        // Warsaw is two hours ahead in May: the arrival is already the next day there.
        const auto m = readmessagecontent(
            json("[{'textBody':'Treść\\r\\npisma','messageMetadata':{'subject':'Wezwanie',"
                 "'timestamp':'2024-05-06T22:30:00Z','receiptDate':'2024-05-07T08:00:00Z',"
                 "'from':{'contributor':{'companyName':'Sąd Rejonowy'}}},"
                 "'attachments':[{'attachmentId':'A1'},{'attachmentId':'A2'}]}]"));
        QVERIFY(m);
        QCOMPARE(m->body, QString::fromUtf8("Treść\r\npisma"));
        QCOMPARE(m->subject, QStringLiteral("Wezwanie"));
        QCOMPARE(m->sender, QString::fromUtf8("Sąd Rejonowy"));
        // 2024-05-06T22:30Z is 00:30 on 2024-05-07 in Warsaw, so the arrival is the local date and
        // not the UTC one.
        QCOMPARE(m->arrival, QStringLiteral("2024-05-07"));
        // 08:00Z is 10:00 the same day in Warsaw, so the receipt date does not shift.
        QCOMPARE(m->receipt, QStringLiteral("2024-05-07"));
        QCOMPARE(m->attachments.size(), 2);

        // Missing or ill-typed members leave their fields as the row set them.
        const auto sparse = readmessagecontent(
            json("[{'messageMetadata':{'subject':7,'timestamp':'wczoraj','from':'x'}}]"));
        QVERIFY(sparse);
        QCOMPARE(sparse->body, QString());
        // nullopt means the reader left the field for the row's value to stand, whereas an empty
        // QString would overwrite it.
        QCOMPARE(sparse->subject, std::nullopt);
        QCOMPARE(sparse->sender, std::nullopt);
        QCOMPARE(sparse->arrival, std::nullopt);
        QCOMPARE(sparse->receipt, std::nullopt);
        QVERIFY(sparse->attachments.isEmpty());
        // An empty receipt date is a date the service sent: the field is emptied.
        QCOMPARE(readmessagecontent(json("[{'messageMetadata':{'receiptDate':''}}]"))->receipt,
                 QString());
        // A null attachments member reads as no attachments, while an object or a string there
        // rejects the whole answer, as the cases below show.
        QVERIFY(readmessagecontent(json("[{'attachments':null}]"))->attachments.isEmpty());
    }

    void answersWithoutAMessage_data()
    {
        QTest::addColumn<QString>("answer");
        // Every row must yield no message: no JSON at all, an object root, an empty array, a first
        // element that is not an object, or attachments that are not an array.
        QTest::newRow("no answer") << "";
        QTest::newRow("object") << "{'textBody':'x'}";
        QTest::newRow("empty array") << "[]";
        // Only the first element is read, so a good object in second place does not rescue the
        // answer.
        QTest::newRow("first element a number") << "[7,{'textBody':'x'}]";
        QTest::newRow("first element an array") << "[[{'textBody':'x'}]]";
        QTest::newRow("attachments an object") << "[{'textBody':'x','attachments':{}}]";
        QTest::newRow("attachments a string") << "[{'textBody':'x','attachments':'a.pdf'}]";
    }
    void answersWithoutAMessage()
    {
        QFETCH(QString, answer);
        QCOMPARE(readmessagecontent(json(answer.toUtf8().constData())).has_value(), false);
    }

    void rowGivesHeadersAndMessage()
    {
        MessageGrid g;
        MessageSummary a;
        a.messageId = QStringLiteral("M1");
        a.subject = QStringLiteral("Wezwanie");
        a.fromName = QStringLiteral("Urząd");
        a.timestamp = QStringLiteral("2024-05-06T10:00:00Z");
        a.opened = false;
        a.daysToReceive = QStringLiteral("14");
        MessageSummary b = a;
        b.messageId = QStringLiteral("M2");
        b.receiptDate = QStringLiteral("2024-05-07T08:00:00Z");
        b.opened = true;
        // Row 0 is the title row, so a and b land in rows 1 and 2, both with mailbox index 1 and
        // the recipient name.
        g.fill({a, b}, 1, QStringLiteral("Biuro"));
        // Only row 2, message b, is marked.
        g.setCell(colChecked, 2, QStringLiteral("1"));

        const MessageHeaders h = headersfromrow(g, 1);
        QCOMPARE(h.temat, QStringLiteral("Wezwanie"));
        QCOMPARE(h.od, QStringLiteral("Urząd"));
        QCOMPARE(h.do_, QStringLiteral("Biuro"));
        // 10:00Z falls on the same date in Warsaw time.
        QCOMPARE(h.dwplyw, QStringLiteral("2024-05-06"));
        // Message a has no receipt date, so ddor stays empty.
        QCOMPARE(h.ddor, QString());
        QCOMPARE(h.timeleft, QStringLiteral("14"));
        // b's receipt at 08:00Z shows as 10:00:00 local time, with seconds.
        QCOMPARE(headersfromrow(g, 2).ddor, QStringLiteral("2024-05-07 10:00:00"));

        const auto first = rowmessage(g, 1);
        QVERIFY(first);
        QCOMPARE(first->messageId, QStringLiteral("M1"));
        QCOMPARE(first->mboxIdx, 1);
        // Each row carries both opened and unopened, and they must stay opposite.
        QVERIFY(first->unopened && !first->opened && !first->hasReceiptDate && !first->checked);
        const auto second = rowmessage(g, 2);
        QVERIFY(second->opened && !second->unopened && second->hasReceiptDate && second->checked);

        // Blanks are no receipt date, a mailbox index that is no number is no mailbox.
        g.setCell(colReceipt, 2, QStringLiteral("  "));
        g.setCell(colMboxIdx, 2, QStringLiteral("x"));
        QVERIFY(!rowmessage(g, 2)->hasReceiptDate);
        // A mailbox cell that does not parse still gives a message, with -1 as its index.
        QCOMPARE(rowmessage(g, 2)->mboxIdx, -1);
        // The title row, rows beyond the list and rows without a message hold nothing.
        QCOMPARE(rowmessage(g, 0).has_value(), false);
        QCOMPARE(rowmessage(g, 3).has_value(), false);
        // Clearing the mailbox cell turns a filled row into one without a message.
        g.setCell(colMailbox, 1, QString());
        QCOMPARE(rowmessage(g, 1).has_value(), false);
    }

    void attachmentRecordsMemberByMember()
    {
        // The third element is the number 7, yet it still yields a record with empty members, so
        // the count stays 3.
        const QVector<TMsgFileList> files = attachmentrecords(
            json("[{'attachmentId':'A1','file':{'fileMetadata':{'filename':'pismo.pdf',"
                 "'contentType':'application/pdf','size':1234}}},"
                 "{'attachmentId':'A2','file':{'fileMetadata':{'size':'duży'}}},7]")
                .toArray(),
            2, QStringLiteral("MSG-1"));
        QCOMPARE(files.size(), 3);
        QCOMPARE(files[0].attachmentId, QStringLiteral("A1"));
        QCOMPARE(files[0].filename, QStringLiteral("pismo.pdf"));
        QCOMPARE(files[0].contentType, QStringLiteral("application/pdf"));
        QCOMPARE(files[0].size, 1234);
        QCOMPARE(files[1].filename, QString());
        // A size given as a string reads as 0 instead of failing the record.
        QCOMPARE(files[1].size, 0);
        QCOMPARE(files[2].attachmentId, QString());
        // The mailbox index and message id come from the arguments, not from the JSON, for every
        // record.
        for (const TMsgFileList &f : files) {
            QCOMPARE(f.mbox_idx, 2);
            QCOMPARE(f.messageid, QStringLiteral("MSG-1"));
        }
    }
};

QTEST_GUILESS_MAIN(TestMessageView)
#include "test_messageview.moc"
