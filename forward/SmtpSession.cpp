/*
 * Runs one SMTP dialogue as a state machine for SmtpClient: start checks the options, and each of
 * replyReceived, tlsEstablished, messageWritten and transportFailed moves m_state and returns an
 * SmtpStep saying what to write or do, with the requests just finished. command sets the state the
 * next reply is judged in; fail records the outcome and ends in Done; failAndQuit records it too
 * but leaves one QUIT outstanding. What the EHLO reply lists (STARTTLS, SIZE, AUTH names) decides
 * STARTTLS, the SASL mechanism and the size check made before MAIL FROM.
 */
#include "SmtpSession.h"

#include "SmtpTexts.h"

namespace {

// Each 334 challenge is one round; the ninth ends the session with badChallenge.
constexpr int MaxAuthRounds = 8; // no mechanism we speak needs more than two

// Addresses go into commands as they are: anything that could end or bend the command line
// is refused before a byte is sent. Non-ASCII needs SMTPUTF8, which we do not ask for.
bool isEnvelopeAddress(const QByteArray &address)
{
    if (address.isEmpty() || address.size() > 254)
        return false;
    for (char c : address) {
        const uchar u = uchar(c);
        if (u <= 32 || u >= 127 || c == '<' || c == '>')
            return false;
    }
    return address.contains('@');
}

// "size 1000" gives "SIZE"; "AUTH=LOGIN PLAIN" gives "AUTH=LOGIN", which afterEhlo matches with
// startsWith.
QByteArray firstWord(const QByteArray &line)
{
    const QByteArray trimmed = line.trimmed();
    const qsizetype end = trimmed.indexOf(' ');
    return (end < 0 ? trimmed : trimmed.left(end)).toUpper();
}

} // namespace

SmtpSession::SmtpSession(SmtpSessionOptions options) : m_options(std::move(options)) {}

SmtpSession::~SmtpSession() = default;

// Charges each state to the request under way: Idle and Greeting to Connect, the handshake to
// StartTls, message and end of data to Data, both QUIT states to Quit; in Done the stored failed
// request is returned.
SmtpRequest SmtpSession::currentRequest() const
{
    switch (m_state) {
    case State::Idle:
    case State::Greeting:
        return SmtpRequest::Connect;
    case State::Helo:
        return SmtpRequest::Helo;
    case State::Ehlo:
        return SmtpRequest::Ehlo;
    case State::StartTls:
    case State::TlsHandshake:
        return SmtpRequest::StartTls;
    case State::Auth:
        return SmtpRequest::Auth;
    case State::MailFrom:
        return SmtpRequest::MailFrom;
    case State::RcptTo:
        return SmtpRequest::RcptTo;
    case State::Data:
    case State::Message:
    case State::DataEnd:
        return SmtpRequest::Data;
    case State::Quit:
    case State::QuitAfterFailure:
        return SmtpRequest::Quit;
    case State::Done:
        break;
    }
    return m_outcome.failedRequest;
}

// The state set here is the one the next reply is matched against; the line gets its CR LF.
SmtpStep SmtpSession::command(State state, const QByteArray &line, QList<SmtpRequestDone> done)
{
    m_state = state;
    SmtpStep step;
    step.action = SmtpStep::Action::Send;
    step.bytes = line + "\r\n";
    step.done = std::move(done);
    return step;
}

// failedRequest is read before m_state becomes Done, which would make currentRequest return the
// stored value. A code of 0 or less stores replyCode 0 and reports -1, the mark for no deciding
// reply.
SmtpStep SmtpSession::fail(const QString &text, int code, QList<SmtpRequestDone> done)
{
    m_outcome.success = false;
    m_outcome.errorText = text;
    m_outcome.failedRequest = currentRequest();
    m_outcome.replyCode = code > 0 ? code : 0;
    done.append({m_outcome.failedRequest, code > 0 ? code : -1});
    m_state = State::Done;
    SmtpStep step;
    step.action = SmtpStep::Action::Close;
    step.done = std::move(done);
    return step;
}

// The failed outcome is already stored; a later QUIT reply or dropped connection in
// QuitAfterFailure only closes and never overwrites it.
SmtpStep SmtpSession::failAndQuit(const QString &text, int code, QList<SmtpRequestDone> done)
{
    SmtpStep step = fail(text, code, std::move(done));
    m_state = State::QuitAfterFailure;
    step.action = SmtpStep::Action::Send;
    step.bytes = "QUIT\r\n";
    return step;
}

SmtpStep SmtpSession::start()
{
    // Set before the checks, so a failure here is charged to Connect.
    m_state = State::Greeting;
    if (m_options.authType < int(SmtpAuth::None) || m_options.authType > int(SmtpAuth::OAuthBearer))
        return fail(SmtpText::unknownAuth(m_options.authType), 0);
    if (m_options.tlsType < int(SmtpTls::None) || m_options.tlsType > int(SmtpTls::Explicit))
        return fail(SmtpText::unknownTls(m_options.tlsType), 0);
    // Every address is checked before any byte goes out, since they are pasted into command lines
    // unchanged.
    if (sending()) {
        if (!isEnvelopeAddress(m_options.mailFrom))
            return fail(SmtpText::badAddress(QString::fromUtf8(m_options.mailFrom)), 0);
        if (m_options.recipients.isEmpty())
            return fail(SmtpText::noRecipients(), 0);
        for (const QByteArray &to : m_options.recipients)
            if (!isEnvelopeAddress(to))
                return fail(SmtpText::badAddress(QString::fromUtf8(to)), 0);
    }
    // A Wait step: nothing is written until the server's greeting arrives.
    return SmtpStep();
}

SmtpStep SmtpSession::replyReceived(const SmtpReply &reply)
{
    // Late replies after the end, or before start, only ask for the close again and report
    // nothing.
    if (m_state == State::Done || m_state == State::Idle)
        return SmtpStep{SmtpStep::Action::Close, {}, {}};
    if (m_state == State::QuitAfterFailure) {
        // Whatever the server says to it, the outcome stays the failure that came before.
        m_state = State::Done;
        return SmtpStep{SmtpStep::Action::Close, {}, {}};
    }
    if (m_state == State::Quit) {
        if (reply.isPositive())
            return finishQuit(QString(), 0);
        return finishQuit(
            SmtpText::commandRefused(smtpRequestName(SmtpRequest::Quit), reply.text()), reply.code);
    }
    // 421: the server is shutting the channel, whatever was asked.
    if (reply.code == 421)
        return fail(SmtpText::serverClosing(reply.text()), reply.code);

    // Taken before the switch changes the state, so refusal texts name the command that was
    // answered.
    const QString request = smtpRequestName(currentRequest());
    switch (m_state) {
    case State::Greeting:
        if (!reply.isPositive())
            return failAndQuit(SmtpText::greetingRefused(reply.text()), reply.code);
        return afterGreeting({{SmtpRequest::Connect, 0}});
    case State::Helo:
        if (!reply.isPositive())
            return failAndQuit(SmtpText::commandRefused(request, reply.text()), reply.code);
        // After HELO a submission goes on to MAIL FROM; a connection test quits at once.
        if (sending())
            return mailFrom({{SmtpRequest::Helo, 0}});
        return quit({{SmtpRequest::Helo, 0}});
    case State::Ehlo:
        if (!reply.isPositive())
            return failAndQuit(SmtpText::commandRefused(request, reply.text()), reply.code);
        return afterEhlo(reply);
    case State::StartTls:
        if (!reply.isPositive())
            return failAndQuit(SmtpText::commandRefused(request, reply.text()), reply.code);
        m_state = State::TlsHandshake;
        return SmtpStep{SmtpStep::Action::StartTls, {}, {}};
    case State::TlsHandshake:
        // A reply read while the handshake is under way ends the session without QUIT.
        return fail(SmtpText::unexpectedReply(request, reply.text()), reply.code);
    case State::Auth:
        return authReply(reply);
    case State::MailFrom:
        if (!reply.isPositive())
            return failAndQuit(SmtpText::commandRefused(request, reply.text()), reply.code);
        return nextRecipient({{SmtpRequest::MailFrom, 0}});
    case State::RcptTo: {
        // m_rcptIndex points at the recipient whose RCPT TO was just answered. With three
        // recipients and the second refused, two are accepted, one is kept as "address: text", and
        // DATA still follows.
        const QByteArray &to = m_options.recipients.at(m_rcptIndex);
        if (reply.isPositive()) {
            m_outcome.acceptedRecipients.append(to);
        } else {
            m_outcome.refusedRecipients.append(QString::fromUtf8(to) + QStringLiteral(": ") +
                                               reply.text());
            m_refusalReplies.append(reply.text());
        }
        ++m_rcptIndex;
        if (m_rcptIndex < m_options.recipients.size())
            return nextRecipient({});
        // Only when every recipient was refused does the session fail, with the last reply's code.
        if (m_outcome.acceptedRecipients.isEmpty())
            return failAndQuit(
                SmtpText::allRecipientsRefused(m_outcome.refusedRecipients.join("; ")), reply.code);
        return command(State::Data, "DATA", {{SmtpRequest::RcptTo, 0}});
    }
    case State::Data:
        // A positive reply here is out of step with the dialogue: whether the server now
        // reads data or commands is unknown, so nothing more is written.
        if (reply.isPositive())
            return fail(SmtpText::unexpectedReply(request, reply.text()), reply.code);
        // Only a 3xx reply opens the message; 4xx and 5xx are refusals followed by QUIT.
        if (!reply.isIntermediate())
            return failAndQuit(SmtpText::commandRefused(request, reply.text()), reply.code);
        // messageWritten later moves Message to DataEnd; a reply before that is judged under
        // Message.
        m_state = State::Message;
        return SmtpStep{SmtpStep::Action::SendMessage, {}, {}};
    case State::Message:
        // A server may refuse (size, policy) before it has read everything.
        if (reply.isPositive())
            return fail(SmtpText::unexpectedReply(request, reply.text()), reply.code);
        // No QUIT here: the message may still be being written, and a QUIT would land in its data.
        return fail(SmtpText::dataRefused(reply.text()), reply.code);
    case State::DataEnd:
        if (!reply.isPositive())
            return failAndQuit(SmtpText::dataRefused(reply.text()), reply.code);
        // Marks the letter as taken, so a QUIT failure later still ends in success through
        // finishQuit.
        m_messageAccepted = true;
        return quit({{SmtpRequest::Data, 0}});
    case State::Idle:
    case State::Quit:
    case State::QuitAfterFailure:
    case State::Done:
        break;
    }
    return SmtpStep();
}

// Explicit is tested before Probe, so a probe with STARTTLS still reaches the handshake; a probe
// in any other TLS mode quits right after the greeting.
SmtpStep SmtpSession::afterGreeting(QList<SmtpRequestDone> done)
{
    // Explicit means STARTTLS whatever the authentication, and STARTTLS needs EHLO.
    if (tls() == SmtpTls::Explicit)
        return command(State::Ehlo, "EHLO " + m_options.greetingName, std::move(done));
    if (m_options.purpose == SmtpSessionOptions::Purpose::Probe)
        return quit(std::move(done));
    if (auth() == SmtpAuth::None)
        return command(State::Helo, "HELO " + m_options.greetingName, std::move(done));
    return command(State::Ehlo, "EHLO " + m_options.greetingName, std::move(done));
}

SmtpStep SmtpSession::afterEhlo(const SmtpReply &reply)
{
    m_offersStartTls = false;
    m_offersSize = false;
    m_sizeLimit = 0;
    m_authNames.clear();
    for (qsizetype i = 1; i < reply.lines.size(); ++i) {
        const QByteArray line = reply.lines.at(i).trimmed();
        const QByteArray keyword = firstWord(line);
        if (keyword == "STARTTLS") {
            m_offersStartTls = true;
        } else if (keyword == "SIZE") {
            m_offersSize = true;
            bool ok = false;
            const qint64 limit = line.mid(4).trimmed().toLongLong(&ok);
            // "SIZE 35882577" sets that limit; "SIZE" alone or "SIZE 0" leaves 0, no limit, though
            // SIZE still counts as offered.
            m_sizeLimit = ok && limit > 0 ? limit : 0;
        } else if (keyword == "AUTH" || keyword.startsWith("AUTH=")) {
            // "AUTH=LOGIN PLAIN" is an old form some servers still send beside "AUTH".
            QByteArray rest = line.mid(4);
            // "AUTH=LOGIN PLAIN" gives "=LOGIN PLAIN" from mid(4), then "LOGIN PLAIN".
            if (rest.startsWith('='))
                rest = rest.mid(1);
            // Names are upper-cased and duplicates skipped, so a server sending both forms lists
            // each mechanism once.
            for (const QByteArray &name : rest.simplified().split(' '))
                if (!name.isEmpty() && !m_authNames.contains(name.toUpper()))
                    m_authNames.append(name.toUpper());
        }
    }
    QList<SmtpRequestDone> done{{SmtpRequest::Ehlo, 0}};
    if (tls() == SmtpTls::Explicit) {
        // Counts EHLOs so that only the first, still in the clear, leads to STARTTLS; the second
        // goes on to authentication.
        ++m_ehloCount;
        if (m_ehloCount == 1) {
            // Going on in the clear would send the password and the letters unprotected.
            if (!m_offersStartTls) {
                // Set so the failure is charged to StartTls rather than Ehlo.
                m_state = State::StartTls;
                return failAndQuit(SmtpText::noStartTls(), 0, std::move(done));
            }
            return command(State::StartTls, "STARTTLS", std::move(done));
        }
    }
    if (auth() == SmtpAuth::None)
        return afterAuth(std::move(done));
    return beginAuth(std::move(done));
}

SmtpStep SmtpSession::beginAuth(QList<SmtpRequestDone> done)
{
    m_state = State::Auth;
    SmtpAuth method = auth();
    if (method == SmtpAuth::AutoSelect) {
        // A server that announces no AUTH at all asks for none (an office relay): the
        // session goes on without, and the server still decides at MAIL FROM.
        if (m_authNames.isEmpty()) {
            done.append({SmtpRequest::Auth, 0});
            return afterAuth(std::move(done));
        }
        // With AutoSelect the mechanism comes from the server's list; a named method is used
        // whatever the server announced.
        method = chooseSaslMethod(m_authNames);
        if (method == SmtpAuth::None)
            return failAndQuit(SmtpText::noCommonAuth(QString::fromLatin1(m_authNames.join(' '))),
                               0, std::move(done));
    }
    // authReply calls this mechanism, so it is created before the AUTH line is sent; rounds
    // restart at 0.
    m_mechanism = makeSaslMechanism(method, m_options.credentials);
    m_authRounds = 0;
    QByteArray line = "AUTH " + m_mechanism->name();
    if (const std::optional<QByteArray> initial = m_mechanism->initialResponse())
        line += ' ' + (initial->isEmpty() ? QByteArray("=") : initial->toBase64());
    return command(State::Auth, line, std::move(done));
}

SmtpStep SmtpSession::authReply(const SmtpReply &reply)
{
    const QString mechanism = QString::fromLatin1(m_mechanism->name());
    // Any 2xx ends authentication; 334 is a challenge; every other code is a refusal followed by
    // QUIT.
    if (reply.isPositive())
        return afterAuth({{SmtpRequest::Auth, 0}});
    if (reply.code != 334)
        return failAndQuit(SmtpText::authRefused(mechanism, reply.text()), reply.code);
    if (++m_authRounds > MaxAuthRounds)
        return fail(SmtpText::badChallenge(mechanism), reply.code);
    // The challenge is the first line's text, decoded strictly; value(0) gives empty if there are
    // no lines.
    const QByteArray encoded = reply.lines.value(0).trimmed();
    const QByteArray::FromBase64Result challenge =
        QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!challenge)
        return fail(SmtpText::badChallenge(mechanism), reply.code);
    const std::optional<QByteArray> answer = m_mechanism->respond(challenge.decoded);
    if (!answer)
        return fail(SmtpText::badChallenge(mechanism), reply.code);
    // The state stays Auth and nothing is reported until the server's final reply.
    return command(State::Auth, answer->toBase64());
}

SmtpStep SmtpSession::afterAuth(QList<SmtpRequestDone> done)
{
    if (sending())
        return mailFrom(std::move(done));
    return quit(std::move(done));
}

SmtpStep SmtpSession::mailFrom(QList<SmtpRequestDone> done)
{
    // Set first so a size refusal is charged to MailFrom; e.g. limit 10485760 and a 20000000-byte
    // message fail here.
    m_state = State::MailFrom;
    // Refused here rather than after the whole letter has gone up the line.
    if (m_sizeLimit > 0 && m_options.messageSize > m_sizeLimit)
        return failAndQuit(SmtpText::messageTooLarge(m_options.messageSize, m_sizeLimit), 0,
                           std::move(done));
    QByteArray line = "MAIL FROM:<" + m_options.mailFrom + ">";
    // SIZE= is added only when the server offered SIZE and the size is known, even if the
    // announced limit was 0.
    if (m_offersSize && m_options.messageSize > 0)
        line += " SIZE=" + QByteArray::number(m_options.messageSize);
    return command(State::MailFrom, line, std::move(done));
}

SmtpStep SmtpSession::nextRecipient(QList<SmtpRequestDone> done)
{
    // In a submission start has ensured at least one recipient, and RcptTo advances the index only
    // while it is below the count.
    return command(State::RcptTo, "RCPT TO:<" + m_options.recipients.at(m_rcptIndex) + ">",
                   std::move(done));
}

SmtpStep SmtpSession::quit(QList<SmtpRequestDone> done)
{
    return command(State::Quit, "QUIT", std::move(done));
}

SmtpStep SmtpSession::finishQuit(const QString &error, int code)
{
    // A clean QUIT is success; for a submission it is reached only after DATA was accepted.
    if (error.isEmpty()) {
        m_outcome.success = true;
        m_state = State::Done;
        return SmtpStep{SmtpStep::Action::Close, {}, {{SmtpRequest::Quit, 0}}};
    }
    // Once the server has taken the message it will deliver it; a QUIT that fails after that
    // changes nothing for the letter, only for the note.
    if (m_messageAccepted) {
        m_outcome.success = true;
        m_outcome.quitError = error;
        m_state = State::Done;
        return SmtpStep{SmtpStep::Action::Close, {}, {{SmtpRequest::Quit, code > 0 ? code : -1}}};
    }
    // Without an accepted message, a failed QUIT fails the session, as a connection test needs
    // QUIT too.
    return fail(error, code);
}

SmtpStep SmtpSession::tlsEstablished()
{
    // Ignored unless a STARTTLS handshake was requested.
    if (m_state != State::TlsHandshake)
        return SmtpStep();
    if (m_options.purpose == SmtpSessionOptions::Purpose::Probe)
        return quit({{SmtpRequest::StartTls, 0}});
    // What the server said before TLS is forgotten: the second EHLO counts.
    return command(State::Ehlo, "EHLO " + m_options.greetingName, {{SmtpRequest::StartTls, 0}});
}

SmtpStep SmtpSession::messageWritten()
{
    // Only Message moves on; DataEnd is what isAwaitingDataEnd reports, for the longer wait on the
    // final reply.
    if (m_state == State::Message)
        m_state = State::DataEnd;
    return SmtpStep();
}

SmtpStep SmtpSession::transportFailed(const QString &text)
{
    // After the outcome is decided, losing the connection only closes and keeps it.
    if (m_state == State::Done)
        return SmtpStep{SmtpStep::Action::Close, {}, {}};
    if (m_state == State::QuitAfterFailure) {
        m_state = State::Done;
        return SmtpStep{SmtpStep::Action::Close, {}, {}};
    }
    // During QUIT finishQuit keeps an accepted message a success and reports Quit with -1.
    if (m_state == State::Quit)
        return finishQuit(text, -1);
    // Anywhere else the transport failure fails the current request, reported as -1.
    return fail(text, 0);
}
