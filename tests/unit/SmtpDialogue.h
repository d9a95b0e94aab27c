#pragma once
// Scripted SMTP dialogues for the session's tests: each script states, byte for byte, what
// the server says ("S: ") and what the client must answer ("C: "). "C: <TLS>" is the
// client starting the TLS handshake (done at once here), "C: <MESSAGE>" the client writing
// the message, "C: <WRITING>" the same with the server answering before the message's end,
// "C: <CLOSE>" the end of the session.

#include "forward/SmtpReplyParser.h"
#include "forward/SmtpSession.h"

#include <QStringList>
#include <QTest>

Q_DECLARE_METATYPE(SmtpSessionOptions)

namespace smtpdialogue {

using Script = QList<QByteArray>;

struct Run
{
    Script transcript;
    QStringList done; // "EHLO:0", "RCPT TO:550"
    SmtpOutcome outcome;
};

// Plays the server's turns of a script into the session and writes down the client's.
inline Run play(const SmtpSessionOptions &options, const Script &script)
{
    Run run;
    SmtpSession session(options);
    SmtpReplyParser parser;
    auto record = [&](SmtpStep step) {
        for (;;) {
            for (const SmtpRequestDone &d : step.done)
                run.done.append(smtpRequestName(d.request) + ':' + QString::number(d.error));
            switch (step.action) {
            case SmtpStep::Action::Wait:
                return;
            case SmtpStep::Action::Send:
                run.transcript.append("C: " + step.bytes);
                return;
            case SmtpStep::Action::StartTls:
                run.transcript.append("C: <TLS>");
                step = session.tlsEstablished();
                continue;
            case SmtpStep::Action::SendMessage:
                if (script.contains("C: <WRITING>")) {
                    run.transcript.append("C: <WRITING>");
                    return;
                }
                run.transcript.append("C: <MESSAGE>");
                step = session.messageWritten();
                continue;
            case SmtpStep::Action::Close:
                run.transcript.append("C: <CLOSE>");
                return;
            }
        }
    };
    record(session.start());
    for (const QByteArray &turn : script) {
        if (!turn.startsWith("S: ") || session.isFinished())
            continue;
        run.transcript.append(turn);
        parser.feed(turn.mid(3));
        SmtpReply reply;
        while (parser.next(&reply) == SmtpReplyParser::Status::Reply)
            record(session.replyReceived(reply));
    }
    run.outcome = session.outcome();
    return run;
}

inline SmtpSessionOptions sendOptions(SmtpAuth auth, SmtpTls tls,
                                      QList<QByteArray> to = {"jan@odbiorca.pl"})
{
    SmtpSessionOptions o;
    o.authType = int(auth);
    o.tlsType = int(tls);
    o.greetingName = "urzad-pc";
    o.credentials = {QStringLiteral("urzad"), QStringLiteral("hasło"),
                     QStringLiteral("smtp.gmina.pl"), 587};
    o.mailFrom = "urzad@gmina.pl";
    o.recipients = to;
    return o;
}

inline SmtpSessionOptions testOptions(SmtpAuth auth, SmtpTls tls)
{
    SmtpSessionOptions o = sendOptions(auth, tls, {});
    o.purpose = SmtpSessionOptions::Purpose::ConnectionTest;
    return o;
}

// The envelope and data of one accepted message, after authentication.
inline const Script deliver{"C: MAIL FROM:<urzad@gmina.pl>\r\n",
                            "S: 250 2.1.0 Ok\r\n",
                            "C: RCPT TO:<jan@odbiorca.pl>\r\n",
                            "S: 250 2.1.5 Ok\r\n",
                            "C: DATA\r\n",
                            "S: 354 End data with <CR><LF>.<CR><LF>\r\n",
                            "C: <MESSAGE>",
                            "S: 250 2.0.0 Ok: queued as 4F2A\r\n",
                            "C: QUIT\r\n",
                            "S: 221 2.0.0 Bye\r\n",
                            "C: <CLOSE>"};

inline const QStringList deliverDone{"MAIL FROM:0", "RCPT TO:0", "DATA:0", "QUIT:0"};

} // namespace smtpdialogue

using namespace smtpdialogue;
