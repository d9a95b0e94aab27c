#pragma once
// Assembles SMTP replies from the bytes a server sends: one reply may arrive in pieces, and
// one piece may hold several replies. A reply that breaks the grammar, or that grows beyond
// any real server's (a line without end, a multi-line reply that never ends), poisons the
// parser: the connection cannot be trusted to be in step any more.

#include "SmtpTypes.h"

class SmtpReplyParser
{
public:
    enum class Status { NeedMore, Reply, Malformed };

    // Far above what servers send (replies are at most 512 bytes a line, EHLO lists a few
    // dozen lines), low enough that a runaway peer cannot fill the memory.
    static constexpr int MaxLineLength = 4096;
    static constexpr int MaxLines = 500;

    void feed(const QByteArray &bytes);
    // Takes the next complete reply out of what was fed. Once Malformed, always Malformed.
    Status next(SmtpReply *reply);
    // What made the input malformed, for the user: the offending line, shortened.
    QString error() const { return m_error; }
    // Bytes are buffered that do not yet form a complete reply.
    bool hasPartial() const { return !m_buffer.isEmpty() || !m_current.lines.isEmpty(); }
    // The first buffered line, for a message about data nobody asked for.
    QString partialText() const;
    void reset();

private:
    Status malformed(const QByteArray &line);

    QByteArray m_buffer;
    SmtpReply m_current;
    QString m_error;
    bool m_broken = false;
};
