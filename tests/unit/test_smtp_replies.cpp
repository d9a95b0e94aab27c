// Cutting a server's bytes into SMTP replies: pieces, several replies at once, and the
// input a broken or hostile server sends.

#include "forward/SmtpReplyParser.h"
#include "forward/SmtpTexts.h"

#include <QTest>

namespace {

// Each reply as "code|line|line"; a malformed end as "MALFORMED: <error>".
QStringList parse(const QList<QByteArray> &pieces)
{
    // A fresh parser per call means no buffered bytes or error state carry over between rows.
    SmtpReplyParser parser;
    QStringList out;
    for (const QByteArray &piece : pieces) {
        parser.feed(piece);
        // One piece can complete several replies, so next() is called until it reports NeedMore.
        for (;;) {
            SmtpReply reply;
            const SmtpReplyParser::Status status = parser.next(&reply);
            if (status == SmtpReplyParser::Status::NeedMore)
                break;
            // A malformed reply ends the call at once. Later pieces are never fed, and no PARTIAL
            // marker is added.
            if (status == SmtpReplyParser::Status::Malformed) {
                out.append("MALFORMED: " + parser.error());
                return out;
            }
            // The code comes first, then one "|text" per line. A line holding only a code gives an
            // empty text, as in "250|".
            QString text = QString::number(reply.code);
            for (const QByteArray &line : reply.lines)
                text += '|' + QString::fromUtf8(line);
            out.append(text);
        }
    }
    // Bytes still buffered after the last piece, such as an unfinished multi-line reply, appear as
    // a trailing PARTIAL rather than as a reply.
    if (parser.hasPartial())
        out.append("PARTIAL");
    return out;
}

// Splits the input into one-byte pieces, so the parser must join lines and replies across every
// possible boundary.
QList<QByteArray> bytewise(const QByteArray &bytes)
{
    QList<QByteArray> out;
    for (char c : bytes)
        out.append(QByteArray(1, c));
    return out;
}

} // namespace

class TestSmtpReplies : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void replies_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("one line") << QList<QByteArray>{"250 2.1.0 Ok\r\n"}
                                  << QStringList{"250|2.1.0 Ok"};
        // The three 250 lines come back as one reply. Each line has lost its code and the dash or
        // space after it.
        QTest::newRow("multi-line, byte by byte")
            << bytewise("250-smtp.gmina.pl\r\n250-STARTTLS\r\n250 AUTH PLAIN LOGIN\r\n")
            << QStringList{"250|smtp.gmina.pl|STARTTLS|AUTH PLAIN LOGIN"};
        QTest::newRow("two replies in one piece")
            << QList<QByteArray>{"250 ok\r\n354 go\r\n"} << QStringList{"250|ok", "354|go"};
        // A code followed directly by CRLF is a whole reply with empty text, and a bare LF ends a
        // line just as CRLF does.
        QTest::newRow("code alone, bare LF")
            << QList<QByteArray>{"250\r\n", "221 bye\n"} << QStringList{"250|", "221|bye"};
        QTest::newRow("cut off in the middle of a multi-line reply")
            << QList<QByteArray>{"250-first\r\n250-sec"} << QStringList{"PARTIAL"};
        // The error quotes the offending line without its line end.
        QTest::newRow("not a code")
            << QList<QByteArray>{"hello there\r\n"}
            << QStringList{"MALFORMED: " + SmtpText::malformedReply("hello there")};
        QTest::newRow("letter in the code")
            << QList<QByteArray>{"25O ok\r\n"}
            << QStringList{"MALFORMED: " + SmtpText::malformedReply("25O ok")};
        QTest::newRow("no separator after the code")
            << QList<QByteArray>{"250ok\r\n"}
            << QStringList{"MALFORMED: " + SmtpText::malformedReply("250ok")};
        // Three digits are not enough on their own: 199 is refused, while codes such as 220, 250
        // and 354 pass in other rows.
        QTest::newRow("code out of range")
            << QList<QByteArray>{"199 early\r\n"}
            << QStringList{"MALFORMED: " + SmtpText::malformedReply("199 early")};
        // Every line of a multi-line reply must repeat the first line's code. The line that breaks
        // this rule is the one quoted.
        QTest::newRow("code changes inside a reply")
            << QList<QByteArray>{"250-a\r\n550 b\r\n"}
            << QStringList{"MALFORMED: " + SmtpText::malformedReply("550 b")};
        QTest::newRow("empty line") << QList<QByteArray>{"\r\n"}
                                    << QStringList{"MALFORMED: " + SmtpText::malformedReply("")};
        // Replies completed before the bad line are still returned, ahead of the MALFORMED entry.
        QTest::newRow("good reply, then garbage: the good one still counts")
            << QList<QByteArray>{"220 hi\r\n\x01\x02\r\n"}
            << QStringList{"220|hi", "MALFORMED: " + SmtpText::malformedReply("")};
    }
    void replies()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QStringList, expected);
        QCOMPARE(parse(pieces), expected);
    }

    // A server that never ends a line, or never ends a multi-line reply, cannot make the
    // client buffer without limit.
    void runawayReplies()
    {
        // The input has no line end at all, so the error comes from length alone, one byte past
        // MaxLineLength.
        const QStringList endless = parse({QByteArray(SmtpReplyParser::MaxLineLength + 1, 'x')});
        QCOMPARE(endless.size(), 1);
        // Exactly one result, the MALFORMED entry, with no PARTIAL after it, because parse()
        // returns as soon as the parser fails.
        QVERIFY(endless.first().startsWith("MALFORMED: "));

        QByteArray many;
        for (int i = 0; i < SmtpReplyParser::MaxLines; ++i)
            many += "250-again\r\n";
        // MaxLines continuation lines with no final line are refused, quoting a "250-again" line.
        const QStringList lines = parse({many});
        QCOMPARE(lines, QStringList{"MALFORMED: " + SmtpText::malformedReply("250-again")});

        // Just below the limit is a real (if long) reply.
        QByteArray enough = many.left(many.size() - 11) + "250 end\r\n";
        // Dropping one 11-byte "250-again\r\n" and ending with a final line gives MaxLines lines
        // in all. That still parses as one reply.
        QCOMPARE(parse({enough}).size(), 1);
        // The final line's text comes last, so "|end" closes the formatted string.
        QVERIFY(parse({enough}).first().endsWith("|end"));
    }

    void malformedStaysMalformed()
    {
        SmtpReplyParser parser;
        parser.feed("oops\r\n");
        SmtpReply reply;
        QCOMPARE(parser.next(&reply), SmtpReplyParser::Status::Malformed);
        // Once malformed, the parser stays failed. Even a well-formed reply fed afterwards is
        // refused, so one bad server line ends the whole exchange.
        parser.feed("250 fine now\r\n");
        QCOMPARE(parser.next(&reply), SmtpReplyParser::Status::Malformed);
    }
};

QTEST_GUILESS_MAIN(TestSmtpReplies)
#include "test_smtp_replies.moc"
