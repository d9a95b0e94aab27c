// The attachment answer read from its raw bytes: the content member found by the scanner and
// decoded in pieces, and what a 50 MB file costs in memory on the way to disk.

#include "../support/ProcessMemory.h"
#include "service/AttachmentContent.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(AttachmentRead)

namespace {

// JSON written with single quotes, for legibility.
QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

} // namespace

class TestAttachmentContent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsTheContentMember_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<AttachmentRead>("result");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray polish = QByteArray("Zażółć gęślą jaźń");
        const QByteArray slashes("\xff\xff\xfe\x01", 4); // "///+AQ==" in Base64
        const auto written = AttachmentRead::Written;
        const auto none = AttachmentRead::NoContent;
        const auto notJson = AttachmentRead::NotJson;

        QTest::newRow("plain") << "{\"file\":{\"file\":\"" + polish.toBase64() + "\"}}" << written
                               << polish;
        QTest::newRow("other members around")
            << j("{'id':[1,{'file':'QQ=='}],'file':{'fileMetadata':{'filename':'a'},"
                 " 'file':'QkM=','size':-1.5e3},'x':null,'y':true}")
            << written << QByteArray("BC");
        QTest::newRow("escaped slashes")
            << j("{'file':{'file':'\\/\\/\\/+AQ=='}}") << written << slashes;
        QTest::newRow("wrapped with escaped line breaks")
            << j("{'file':{'file':'QU\\r\\nJD\\nRA=\\u003d'}}") << written << QByteArray("ABCD");
        QTest::newRow("escaped key")
            << j("{'fil\\u0065':{'file':'QQ'}}") << written << QByteArray("A");
        QTest::newRow("unpadded") << j("{'file':{'file':'QUI'}}") << written << QByteArray("AB");
        QTest::newRow("empty file") << j("{'file':{'file':''}}") << written << QByteArray();
        QTest::newRow("later member counts")
            << j("{'file':{'file':'QQ=='},'file':{'file':'Qg=='}}") << written << QByteArray("B");

        QTest::newRow("later member without content")
            << j("{'file':{'file':'QQ=='},'file':{}}") << none << QByteArray();
        QTest::newRow("member missing") << j("{'file':{}}") << none << QByteArray();
        QTest::newRow("file not an object") << j("{'file':'QQ=='}") << none << QByteArray();
        QTest::newRow("content a number") << j("{'file':{'file':5}}") << none << QByteArray();
        QTest::newRow("one level too deep")
            << j("{'x':{'file':{'file':'QQ=='}}}") << none << QByteArray();
        QTest::newRow("array answer") << j("[{'file':{'file':'QQ=='}}]") << none << QByteArray();
        QTest::newRow("invalid character") << j("{'file':{'file':'QQ!='}}") << none << QByteArray();
        QTest::newRow("data after padding")
            << j("{'file':{'file':'QQ==QQ=='}}") << none << QByteArray();
        QTest::newRow("padding incomplete") << j("{'file':{'file':'QQ='}}") << none << QByteArray();
        QTest::newRow("one character left over")
            << j("{'file':{'file':'QUJDR'}}") << none << QByteArray();
        QTest::newRow("escaped quote inside")
            << j("{'file':{'file':'QQ\\\"='}}") << none << QByteArray();
        QTest::newRow("letter beyond ASCII")
            << j("{'file':{'file':'QQ\\u0105='}}") << none << QByteArray();

        QTest::newRow("html") << QByteArray("<html>busy</html>") << notJson << QByteArray();
        QTest::newRow("trailing text")
            << j("{'file':{'file':'QQ=='}} x") << notJson << QByteArray();
        QTest::newRow("unterminated") << j("{'file':{'file':'QQ==") << notJson << QByteArray();
        // Not strictly JSON, but read as such by Qt's own parser and sent by some servers.
        QTest::newRow("raw line breaks in string")
            << QByteArray("{\"file\":{\"file\":\"QU\r\nI=\"}}") << written << QByteArray("AB");
        QTest::newRow("raw control character in string")
            << QByteArray("{\"file\":{\"file\":\"QU\x01I=\"}}") << notJson << QByteArray();
        QTest::newRow("bad number")
            << j("{'n':01,'file':{'file':'QQ=='}}") << notJson << QByteArray();
        QTest::newRow("nested without end") << QByteArray(100000, '[') << notJson << QByteArray();
    }
    void readsTheContentMember()
    {
        QFETCH(QByteArray, body);
        QFETCH(AttachmentRead, result);
        QFETCH(QByteArray, bytes);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QCOMPARE(writeAttachmentContent(body, out), result);
        if (result == AttachmentRead::Written)
            QCOMPARE(out.data(), bytes);
    }

    // Escapes and line breaks fall anywhere, also across the pieces the decoder writes.
    void largeWrappedContent()
    {
        QByteArray data(300 * 1024 + 2, Qt::Uninitialized);
        QRandomGenerator gen(7);
        for (char &c : data)
            c = char(gen.bounded(256));
        QByteArray text;
        const QByteArray b64 = data.toBase64();
        for (qsizetype i = 0; i < b64.size(); i += 76)
            text += b64.mid(i, 76).replace("/", "\\/") + "\\r\\n";
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QCOMPARE(writeAttachmentContent("{\"file\":{\"file\":\"" + text + "\"}}", out),
                 AttachmentRead::Written);
        QCOMPARE(out.data(), data);

        QFile refusing(QStringLiteral("/dev/full")); // a full disk
        QVERIFY(refusing.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        QCOMPARE(writeAttachmentContent("{\"file\":{\"file\":\"" + text + "\"}}", refusing),
                 AttachmentRead::WriteFailed);
    }

    // The answer's body is held anyway; decoding it into a file must add next to nothing.
    void fiftyMegabytesGoToDiskInPieces()
    {
        constexpr qsizetype kPiece = 48 * 1024; // a multiple of 3: pieces encode on their own
        constexpr qsizetype kFile = 50 * 1024 * 1024;
        QByteArray body;
        body.reserve(kFile / 3 * 4 + 64);
        body += "{\"file\":{\"fileMetadata\":{\"size\":52428800},\"file\":\"";
        QCryptographicHash expected(QCryptographicHash::Sha256);
        QRandomGenerator gen(50);
        QByteArray piece(kPiece, Qt::Uninitialized);
        for (qsizetype done = 0; done < kFile; done += kPiece) {
            const qsizetype n = std::min(kPiece, kFile - done);
            piece.resize(n);
            for (char &c : piece)
                c = char(gen.bounded(256));
            expected.addData(piece);
            body += piece.toBase64();
        }
        body += "\"}}";
        piece = QByteArray();

        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("big.bin")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY2(resetPeakResident(), "the peak resident size cannot be reset here");
        const qint64 before = peakResidentBytes();
        QVERIFY(before > body.size());
        QCOMPARE(writeAttachmentContent(body, file), AttachmentRead::Written);
        const qint64 growth = peakResidentBytes() - before;
        file.close();
        QVERIFY2(growth < kFile / 20, qPrintable(QString::number(growth)));

        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.size(), kFile);
        QCryptographicHash written(QCryptographicHash::Sha256);
        QVERIFY(written.addData(&file));
        QCOMPARE(written.result(), expected.result());
    }
};

QTEST_GUILESS_MAIN(TestAttachmentContent)
#include "test_attachmentcontent.moc"
