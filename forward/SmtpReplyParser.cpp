/*
 * Turns fed bytes into complete replies: feed appends to a buffer, and next cuts it at each LF,
 * checks the line's three-digit code (first digit 2 to 5) and its separator, and gathers hyphen
 * lines of one code in m_current until a space line completes the reply. The first bad line sets
 * m_broken and empties the buffer; from then on feed drops input and next returns Malformed until
 * reset.
 */
#include "SmtpReplyParser.h"

#include "SmtpTexts.h"

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

void SmtpReplyParser::feed(const QByteArray &bytes)
{
    // Nothing more is stored once broken, so a peer that keeps sending cannot grow the buffer.
    if (!m_broken)
        m_buffer.append(bytes);
}

QString SmtpReplyParser::partialText() const
{
    // With a multi-line reply begun, its first line is rebuilt as code, hyphen and text; otherwise
    // the buffer up to the first LF is shown, or all of it when there is none, because left(-1)
    // returns the whole array.
    const QByteArray start = m_current.lines.isEmpty() ? m_buffer.left(m_buffer.indexOf('\n'))
                                                       : QByteArray::number(m_current.code) + '-' +
                                                             m_current.lines.first();
    QString text = QString::fromUtf8(start.left(200));
    // Control characters, CR and LF included, are removed so the text fits in one message line;
    // malformed does the same.
    text.removeIf([](QChar c) { return c.unicode() < 32 || c.unicode() == 127; });
    return text;
}

void SmtpReplyParser::reset()
{
    m_buffer.clear();
    m_current = SmtpReply();
    m_error.clear();
    m_broken = false;
}

SmtpReplyParser::Status SmtpReplyParser::malformed(const QByteArray &line)
{
    m_broken = true;
    m_buffer.clear();
    QString shown = QString::fromUtf8(line.left(200));
    shown.removeIf([](QChar c) { return c.unicode() < 32 || c.unicode() == 127; });
    m_error = SmtpText::malformedReply(shown);
    return Status::Malformed;
}

SmtpReplyParser::Status SmtpReplyParser::next(SmtpReply *reply)
{
    if (m_broken)
        return Status::Malformed;
    for (;;) {
        const qsizetype eol = m_buffer.indexOf('\n');
        if (eol < 0) {
            // Without an LF, only an oversized remainder is refused, which caps the memory one
            // unterminated line can take.
            if (m_buffer.size() > MaxLineLength)
                return malformed(m_buffer);
            return Status::NeedMore;
        }
        QByteArray line = m_buffer.left(eol);
        // The line and its LF leave the buffer first, so a later call starts at the following
        // line.
        m_buffer.remove(0, eol + 1);
        // Servers are told to end lines with CR LF; a bare LF is read the same way.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() > MaxLineLength)
            return malformed(line);
        // For example, "250-SIZE" passes, while "150 ok", "25" and "2x0" are malformed.
        if (line.size() < 3 || !isDigit(line[0]) || !isDigit(line[1]) || !isDigit(line[2]) ||
            line[0] < '2' || line[0] > '5')
            return malformed(line);
        // A bare "250" counts as a final line whose text, from mid(4), is empty.
        const char separator = line.size() > 3 ? line[3] : ' ';
        if (separator != ' ' && separator != '-')
            return malformed(line);
        const int code = line.left(3).toInt();
        // "250-a" followed by "251 b" is malformed: every line of one reply carries the same code.
        if (!m_current.lines.isEmpty() && code != m_current.code)
            return malformed(line);
        m_current.code = code;
        m_current.lines.append(line.mid(4));
        if (separator == ' ') {
            *reply = m_current;
            m_current = SmtpReply();
            return Status::Reply;
        }
        // Checked after appending, so the 500th continuation line poisons the parser.
        if (m_current.lines.size() >= MaxLines)
            return malformed(line);
    }
}
