// The attachment answer read from its raw bytes: the content member found by the scanner and
// decoded in pieces, whatever pieces the body arrives in, and what a 50 MB file costs in memory
// on the way to disk.

#include "../support/ProcessMemory.h"
#include "service/AttachmentContent.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

// Lets AttachmentRead be used as a QTest data column and read back with QFETCH.
Q_DECLARE_METATYPE(AttachmentRead)

namespace {

// JSON written with single quotes, for legibility.
QByteArray j(QByteArray text)
{
    // Every single quote becomes a double quote. A literal double quote inside a row is therefore
    // written escaped, as \\\".
    return text.replace('\'', '"');
}

// The body of an answer whose content is this Base64 text.
QByteArray answer(const QByteArray &text)
{
    // The text is placed between the quotes unescaped, so it must already be valid inside a JSON
    // string.
    return "{\"file\":{\"file\":\"" + text + "\"}}";
}

// The decoder's final result paired with every byte it wrote to the buffer.
struct Decoded
{
    AttachmentRead result;
    QByteArray bytes;
};

// The body fed to the decoder in pieces that end at the given offsets (ascending).
Decoded decodeInPieces(const QByteArray &body, const QList<qsizetype> &cuts)
{
    // Each cut ends one piece, so cuts {3} on "abcdef" feed "abc" and then "def". A cut of 0 or of
    // the body size gives an empty piece, which the decoder must accept. finish() is called after
    // the last piece, and the buffer is read only after that.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    AttachmentDecoder decoder(out);
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        decoder.feed(QByteArrayView(body).sliced(from, cut - from));
        from = cut;
    }
    decoder.feed(QByteArrayView(body).sliced(from));
    return {decoder.finish(), out.data()};
}

// Ways to cut the body: every byte on its own, and in two at every offset for a small body;
// pieces of random lengths, from one byte to some kilobytes, for a large one.
QList<QList<qsizetype>> cutsOf(qsizetype size, quint32 seed)
{
    // A body of up to 4096 bytes gets one way with every byte alone (cuts 1 to size-1). It also
    // gets size+1 ways of two pieces, including an empty first or last one; size 3 gives {1,2},
    // {0}, {1}, {2}, {3}. A larger body gets four random ways whose longest pieces are 3, 128,
    // 2048 and 32768 bytes. The seed makes these repeat from run to run.
    QList<QList<qsizetype>> ways;
    QList<qsizetype> cuts;
    QRandomGenerator gen(seed);
    if (size <= 4096) {
        for (qsizetype i = 1; i < size; ++i)
            cuts << i;
        ways << cuts;
        for (qsizetype i = 0; i <= size; ++i)
            ways << QList<qsizetype>{i};
        return ways;
    }
    for (int way = 0; way < 4; ++way) {
        cuts.clear();
        // 8 << 4 = 128, 8 << 8 = 2048 and 8 << 12 = 32768 for ways 1 to 3.
        const int longest = way == 0 ? 3 : 8 << (4 * way);
        for (qsizetype at = gen.bounded(longest) + 1; at < size; at += gen.bounded(longest) + 1)
            cuts << at;
        ways << cuts;
    }
    return ways;
}

} // namespace

class TestAttachmentContent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rules shown are as follows. The content is the string at file.file in the top-level
    // object. A later member of the same name replaces an earlier one, even when the later one
    // lacks content. JSON escapes and line breaks inside the Base64 are skipped, and a missing
    // trailing '=' is accepted. Bad Base64 or a missing member gives NoContent, and only broken
    // JSON gives NotJson.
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
        // A partial pad such as "QQ=" is refused, although "QUI" without any pad is accepted.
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
        // 100000 opening brackets that never close must end as NotJson instead of exhausting the
        // parser.
        QTest::newRow("nested without end") << QByteArray(100000, '[') << notJson << QByteArray();
        // 512 arrays around an object are accepted, but 513 arrays are refused as NotJson.
        QTest::newRow("nested as deep as allowed")
            << QByteArray(512, '[') + "{}" + QByteArray(512, ']') << none << QByteArray();
        QTest::newRow("nested one level deeper")
            << QByteArray(513, '[') + "{}" + QByteArray(513, ']') << notJson << QByteArray();
        QTest::newRow("numbers and literals")
            << j("{'a':[-0,0.5e-3,12E+2,-7.25,true,false,null],'file':{'file':'QQ=='},'z':0}")
            << written << QByteArray("A");
        QTest::newRow("number cut short")
            << j("{'a':1.,'file':{'file':'QQ=='}}") << notJson << QByteArray();
        QTest::newRow("literal misspelt")
            << j("{'a':nul,'file':{'file':'QQ=='}}") << notJson << QByteArray();
        // Valid JSON that is not an object has no content member.
        QTest::newRow("scalar answer") << QByteArray(" 12 ") << none << QByteArray();

        // The decoder writes as it reads: a replaced content that had already gone into the
        // device must leave nothing of itself there.
        const QByteArray zeros(75000, '\0');
        // 75000 zero bytes are 100000 Base64 characters, more than any piece in the large
        // cuttings. The decoder has therefore already written part of this content before the
        // member that replaces it arrives.
        const QByteArray longFile = "{'file':{'file':'" + zeros.toBase64() + "'},";
        QTest::newRow("long content replaced")
            << j(longFile + "'file':{'file':'Qg=='}}") << written << QByteArray("B");
        QTest::newRow("long content replaced by an empty one")
            << j(longFile + "'file':{'file':''}}") << written << QByteArray();
        QTest::newRow("long content replaced inside its member")
            << j("{'file':{'file':'" + zeros.toBase64() + "','file':'QUI='}}") << written
            << QByteArray("AB");
        QTest::newRow("long content then none")
            << j(longFile + "'file':{}}") << none << QByteArray();
        QTest::newRow("long content alone") << j(longFile.chopped(1) + "}") << written << zeros;
    }
    // writeAttachmentContent first decodes the whole body in one call. Then every cutting from
    // cutsOf is tried, seeded by the body size. Bytes are compared only for Written, since the
    // test sets no expectation for the device after other results.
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

        // However the body arrives, the answer is the same.
        for (const QList<qsizetype> &cuts : cutsOf(body.size(), quint32(body.size()))) {
            const Decoded d = decodeInPieces(body, cuts);
            QCOMPARE(d.result, result);
            if (result == AttachmentRead::Written)
                QCOMPARE(d.bytes, bytes);
        }
    }

    // What is a member named "file" and what is JSON at all is what Qt's whole-document parser
    // says: escapes in names mean their characters, and a string must be UTF-8.
    void agreesWithTheDocumentParser_data()
    {
        QTest::addColumn<QByteArray>("body");
        const QByteArray content = ":{'file':'QUI='}";
        QTest::newRow("escaped letter is the letter") << j("{'\\u0066ile'" + content + "}");
        QTest::newRow("form feed is no letter") << j("{'\\file'" + content + "}");
        QTest::newRow("escaped inner name") << j("{'file':{'\\u0066il\\u0065':'QUI='}}");
        QTest::newRow("escaped quote before the name") << j("{'\\\"file'" + content + "}");
        QTest::newRow("escaped slash in the name") << j("{'fi\\/le'" + content + "}");
        QTest::newRow("NUL after the name") << j("{'file\\u0000'" + content + "}");
        QTest::newRow("letter beyond ASCII") << j("{'fil\\u00e9'" + content + "}");
        QTest::newRow("lone surrogate escaped") << j("{'a\\ud800':1,'file'" + content + "}");
        QTest::newRow("four-byte character") << j("{'a':'\xf0\x9f\x98\x80','file'" + content + "}");
        QTest::newRow("noncharacter U+FFFF") << j("{'\xef\xbf\xbf':1,'file'" + content + "}");
        QTest::newRow("byte order mark") << j("\xef\xbb\xbf{'file'" + content + "}");
        QTest::newRow("part of a byte order mark") << j("\xef\xbb{'file'" + content + "}");
        QTest::newRow("lone lead byte in a name") << j("{'\xc3':1,'file'" + content + "}");
        QTest::newRow("lead byte before the quote") << j("{'a':'x\xc3','file'" + content + "}");
        QTest::newRow("lead byte before an escape") << j("{'a':'\xc3\\n','file'" + content + "}");
        QTest::newRow("overlong slash") << j("{'a':'\xc0\xaf','file'" + content + "}");
        QTest::newRow("encoded surrogate") << j("{'a':'\xed\xa0\x80','file'" + content + "}");
        QTest::newRow("beyond U+10FFFF") << j("{'a':'\xf4\x90\x80\x80','file'" + content + "}");
        QTest::newRow("stray continuation byte") << j("{'a':'\x80','file'" + content + "}");
        QTest::newRow("invalid byte in the content") << j("{'file':{'file':'QUI=\xff'}}");
        QTest::newRow("valid letter in the content") << j("{'file':{'file':'QUI=\xc4\x85'}}");
    }
    // The expected result comes from QJsonDocument. A parse error means NotJson. Otherwise the
    // result is Written only when file.file is a string whose Latin-1 form decodes without Base64
    // errors to at least one byte, and NoContent in every other case. A letter outside Latin-1
    // turns into '?' in toLatin1 and fails the decode.
    void agreesWithTheDocumentParser()
    {
        QFETCH(QByteArray, body);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
        const QJsonValue text = doc.object().value(QLatin1String("file"))[QLatin1String("file")];
        const QByteArray decoded =
            QByteArray::fromBase64Encoding(text.toString().toLatin1(),
                                           QByteArray::AbortOnBase64DecodingErrors)
                .decoded;
        const bool bytesOk = text.isString() && !decoded.isEmpty();
        const AttachmentRead expected =
            error.error != QJsonParseError::NoError
                ? AttachmentRead::NotJson
                : (bytesOk ? AttachmentRead::Written : AttachmentRead::NoContent);
        // Every body here is under 4096 bytes, so cutsOf tries every single-byte and two-piece
        // split and the seed goes unused.
        for (const QList<qsizetype> &cuts : cutsOf(body.size(), 3)) {
            const Decoded d = decodeInPieces(body, cuts);
            QCOMPARE(d.result, expected);
            if (expected == AttachmentRead::Written)
                QCOMPARE(d.bytes, decoded);
        }
    }

    // Escapes and line breaks fall anywhere, also across the pieces the decoder writes.
    void largeWrappedContent()
    {
        // 300 KiB + 2 = 307202 bytes is not a multiple of 3, so the Base64 ends in a pad.
        QByteArray data(300 * 1024 + 2, Qt::Uninitialized);
        QRandomGenerator gen(7);
        for (char &c : data)
            c = char(gen.bounded(256));
        QByteArray text;
        const QByteArray b64 = data.toBase64();
        // Lines of 76 characters, each followed by an escaped CR LF, with every '/' escaped as \/.
        // Random cuts therefore split escapes and line breaks.
        for (qsizetype i = 0; i < b64.size(); i += 76)
            text += b64.mid(i, 76).replace("/", "\\/") + "\\r\\n";
        const QByteArray body = answer(text);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QCOMPARE(writeAttachmentContent(body, out), AttachmentRead::Written);
        QCOMPARE(out.data(), data);
        for (const QList<qsizetype> &cuts : cutsOf(body.size(), 11)) {
            const Decoded d = decodeInPieces(body, cuts);
            QCOMPARE(d.result, AttachmentRead::Written);
            QCOMPARE(d.bytes, data);
        }

        // /dev/full refuses every write. Unbuffered makes each write reach the device and fail at
        // once, instead of failing later at a flush.
        QFile refusing(QStringLiteral("/dev/full")); // a full disk
        QVERIFY(refusing.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        QCOMPARE(writeAttachmentContent(body, refusing), AttachmentRead::WriteFailed);
        // Only a valid answer is a failed write; a broken one stays broken.
        QCOMPARE(writeAttachmentContent(body + "}", refusing), AttachmentRead::NotJson);
    }

    // A file is cut back to where the replaced content began, not merely written over.
    void replacedContentIsCutFromAFile()
    {
        // The file already holds 5 bytes and its position is after them. The decoder writes from
        // that position.
        QTemporaryFile file;
        QVERIFY(file.open());
        QCOMPARE(file.write("kept:"), 5);
        // 200000 'x' bytes, then chopped(1) drops the last '}' so that a second top-level file
        // member with "AB" can follow. The first content replaces far more than "AB", so only
        // truncation back to offset 5 leaves "kept:AB". Writing over it would leave most of the
        // first content behind.
        const QByteArray body = answer(QByteArray(200000, 'x').toBase64()).chopped(1) +
                                ",\"file\":{\"file\":\"" + QByteArray("AB").toBase64() + "\"}}";
        AttachmentDecoder decoder(file);
        for (qsizetype at = 0; at < body.size(); at += 1000)
            decoder.feed(
                QByteArrayView(body).sliced(at, std::min<qsizetype>(1000, body.size() - at)));
        QCOMPARE(decoder.finish(), AttachmentRead::Written);
        QVERIFY(file.seek(0));
        QCOMPARE(file.readAll(), QByteArray("kept:AB"));
    }

    // The answer's body is held anyway; decoding it into a file must add next to nothing.
    void fiftyMegabytesGoToDiskInPieces()
    {
        // 48 KiB = 49152 = 3 × 16384, so each piece's Base64 has no pad, and joined they equal the
        // Base64 of the whole file. Only the last piece, 52428800 − 1066 × 49152 = 32768 bytes,
        // ends with a pad.
        constexpr qsizetype kPiece = 48 * 1024; // a multiple of 3: pieces encode on their own
        constexpr qsizetype kFile = 50 * 1024 * 1024;
        QByteArray body;
        // 52428800 / 3 × 4 is about 69.9 million characters; the 64 extra leave room for the
        // wrapper members.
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
            // The hash covers the plain bytes, so it can be compared with the file read back
            // later.
            expected.addData(piece);
            body += piece.toBase64();
        }
        body += "\"}}";
        // The piece buffer is released before measuring, so it does not count as growth.
        piece = QByteArray();

        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("big.bin")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Resetting the peak means the growth measures only the decode. The body must already be
        // resident, so the peak before it exceeds the body size.
        QVERIFY2(resetPeakResident(), "the peak resident size cannot be reset here");
        const qint64 before = peakResidentBytes();
        QVERIFY(before > body.size());
        QCOMPARE(writeAttachmentContent(body, file), AttachmentRead::Written);
        const qint64 growth = peakResidentBytes() - before;
        file.close();
        // Growth must stay below kFile / 20, that is 2621440 bytes, a small part of the 50 MiB
        // written.
        QVERIFY2(growth < kFile / 20, qPrintable(QString::number(growth)));

        // The file is read again to check its size and its SHA-256 against the bytes that were
        // encoded.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.size(), kFile);
        QCryptographicHash written(QCryptographicHash::Sha256);
        QVERIFY(written.addData(&file));
        QCOMPARE(written.result(), expected.result());
    }
};

// Runs the slots without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestAttachmentContent)
#include "test_attachmentcontent.moc"
