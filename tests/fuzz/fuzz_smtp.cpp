// What an SMTP server sends, from the bytes to the session's next step. The reply parser must
// give the same replies however the bytes are cut; the session, led by any replies in any
// order, must only ever write single command lines and must end.

#include "FuzzInput.h"
#include "forward/SmtpReplyParser.h"
#include "forward/SmtpSession.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The replies from one parse, together with what the parser last said, so a whole parse and a
// split parse can be compared both on their replies and on where each stopped.
struct Parsed
{
    QList<SmtpReply> replies;
    SmtpReplyParser::Status last = SmtpReplyParser::Status::NeedMore;
};

// Takes replies until next answers anything but a finished reply. It runs after each piece, so a
// reply finished by the first piece is taken before the second arrives, as on a live connection.
// Each reply must have a three-digit code and at least one line.
void drain(SmtpReplyParser &parser, Parsed &out)
{
    SmtpReply reply;
    while ((out.last = parser.next(&reply)) == SmtpReplyParser::Status::Reply) {
        FUZZ_CHECK(reply.code >= 100 && reply.code <= 999 && !reply.lines.isEmpty());
        out.replies.append(reply);
    }
}

// Feeds the bytes in two pieces split at cut. With cut equal to the size the second piece is
// empty, which is how the whole-body parse is made.
Parsed parse(const QByteArray &bytes, qsizetype cut)
{
    SmtpReplyParser parser;
    Parsed out;
    parser.feed(bytes.left(cut));
    drain(parser, out);
    parser.feed(bytes.mid(cut));
    drain(parser, out);
    return out;
}

// Names and addresses that go into commands are kept to one line here, so a CR or LF inside a sent
// command can only have come from the session.
QByteArray oneLine(const QByteArray &text)
{
    QByteArray out = text;
    out.replace('\r', ' ').replace('\n', ' ');
    return out;
}

// A command is a single line: exactly one CR and one LF, and together they end it.
bool isCommandLine(const QByteArray &bytes)
{
    return bytes.endsWith("\r\n") && bytes.count('\r') == 1 && bytes.count('\n') == 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    SmtpSessionOptions options;
    options.purpose = SmtpSessionOptions::Purpose(in.byte() % 3);
    // The range runs from -1 to 8; a byte of 25 gives 25 % 10 - 1 = 4.
    options.authType = int(in.byte() % 10) - 1; // one value beyond each end
    options.tlsType = int(in.byte() % 4);
    // The number of the event at which the transport fails. Events are counted from 1, so 0, or
    // any number past the session's last event, never fires.
    const int failAt = in.byte();
    options.messageSize = in.u16();
    options.greetingName = oneLine(in.piece());
    options.credentials.username = in.text();
    options.credentials.password = in.text();
    options.credentials.host = QStringLiteral("smtp.example.pl");
    options.credentials.port = 587;
    options.mailFrom = oneLine(in.piece());
    for (int i = in.byte() % 4; i > 0; --i)
        options.recipients.append(oneLine(in.piece()));
    const quint16 cut = in.u16();
    const QByteArray wire = in.rest();

    const Parsed whole = parse(wire, wire.size());
    // The cut is taken modulo size + 1, so it can fall anywhere from 0 to the size, both ends
    // included.
    const Parsed split = parse(wire, wire.isEmpty() ? 0 : cut % (wire.size() + 1));
    FUZZ_CHECK(whole.last == split.last);
    FUZZ_CHECK(whole.replies.size() == split.replies.size());
    for (qsizetype i = 0; i < whole.replies.size(); ++i) {
        FUZZ_CHECK(whole.replies[i].code == split.replies[i].code);
        FUZZ_CHECK(whole.replies[i].lines == split.replies[i].lines);
        // Called only to run text on every parsed reply; its result is not checked.
        whole.replies[i].text();
    }

    SmtpSession session(options);
    SmtpStep step = session.start();
    int event = 0;
    qsizetype next = 0;
    // Drives the session as a transport would: each step gets its matching event, replies come
    // from the parsed list in order, and once they run out the connection is reported closed.
    while (step.action != SmtpStep::Action::Close) {
        // A session that never closes fails here instead of hanging the fuzzer.
        FUZZ_CHECK(++event < 10000);
        if (step.action == SmtpStep::Action::Send)
            FUZZ_CHECK(isCommandLine(step.bytes));
        // The injected failure comes before the step's own answer, so it can cut into any stage.
        if (event == failAt) {
            step = session.transportFailed(QStringLiteral("Połączenie zerwane"));
        } else if (step.action == SmtpStep::Action::StartTls) {
            step = session.tlsEstablished();
        } else if (step.action == SmtpStep::Action::SendMessage) {
            step = session.messageWritten();
        } else if (next < whole.replies.size()) {
            step = session.replyReceived(whole.replies[next++]);
        } else {
            step = session.transportFailed(QStringLiteral("Serwer zamknął połączenie"));
        }
    }
    FUZZ_CHECK(session.isFinished());
    // A failed outcome must carry a text to show.
    const SmtpOutcome &outcome = session.outcome();
    FUZZ_CHECK(outcome.success || !outcome.errorText.isEmpty());
    return 0;
}
