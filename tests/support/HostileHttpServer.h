#pragma once
// A plain-HTTP server on 127.0.0.1 inside the test process that answers every request the
// same ill-mannered way: all at once, one byte at a time, with a body far too large, or with
// headers and then nothing. It runs on the test's own event loop, which the client's wait
// keeps turning, and closes with the object.

#include <QByteArray>
#include <QObject>
#include <QUrl>

class QTcpServer;

class HostileHttpServer : public QObject
{
public:
    HostileHttpServer();
    ~HostileHttpServer() override;

    bool isListening() const;
    QUrl url(const QString &path = QStringLiteral("/")) const;

    // head: the status line and header lines, each ending in CR LF, without the blank line.
    // The server adds the blank line and "Connection: close".
    void answer(const QByteArray &head, const QByteArray &body);
    // The body one byte every intervalMs.
    void trickle(const QByteArray &head, const QByteArray &body, int intervalMs);
    // 200 with a declared body of this many bytes, produced as fast as the client takes it.
    void flood(qint64 bodyBytes);
    // The head, then silence until the client gives up.
    void stallAfterHead(const QByteArray &head);

    // Bytes the sockets have written out, head included.
    qint64 bytesWritten() const { return m_written; }

private:
    class Connection;
    void reset();

    QTcpServer *m_server;
    QByteArray m_head;
    QByteArray m_body;
    qint64 m_floodBytes = 0;
    int m_intervalMs = 0;
    bool m_stall = false;
    qint64 m_written = 0;
};
