/*
 * Runs a local HTTP server whose answer to each connection follows one plan: a fixed head and
 * body, the body trickled one byte per interval, a generated body of 'x' bytes paced by the
 * client's reading, or the head alone with nothing after it. Each setter first calls reset(), so
 * only one plan is in force. A connection reads the plan when its request's blank line arrives, so
 * a change applies to requests whose headers end after it. Bytes written over all connections add
 * up in m_written.
 */
#include "HostileHttpServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {
// With the backlog limit below, at most about one chunk beyond 1 MiB waits in the socket.
constexpr qint64 FloodChunk = 256 * 1024;
// Kept waiting in the socket at most, so the flood follows the client's pace.
constexpr qint64 FloodBacklog = 1024 * 1024;
} // namespace

// One client connection: the request is read up to its blank line, then the plan is played.
class HostileHttpServer::Connection : public QObject
{
public:
    // Parented to the socket, so the socket's deleteLater on disconnect also deletes the
    // connection.
    Connection(HostileHttpServer *server, QTcpSocket *socket)
        : QObject(socket), m_server(server), m_socket(socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::bytesWritten, this, [this](qint64 n) {
            m_server->m_written += n;
            refill();
        });
        connect(socket, &QTcpSocket::readyRead, this, [this] {
            m_request += m_socket->readAll();
            // m_started keeps the plan from starting a second time when more bytes follow the
            // blank line.
            if (!m_started && m_request.contains("\r\n\r\n")) {
                m_started = true;
                start();
            }
        });
    }

private:
    void start()
    {
        const HostileHttpServer &s = *m_server;
        QByteArray head = s.m_head;
        // A flood replaces any stored head; for example, flood(3) sends Content-Length: 3 and
        // three 'x' bytes.
        if (s.m_floodBytes > 0)
            head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                   QByteArray::number(s.m_floodBytes) + "\r\n";
        m_socket->write(head + "Connection: close\r\n\r\n");
        if (s.m_stall)
            return;
        if (s.m_floodBytes > 0) {
            m_floodLeft = s.m_floodBytes;
            refill();
        } else if (s.m_intervalMs > 0) {
            m_trickle = s.m_body;
            auto *timer = new QTimer(this);
            // For body "ab" at 100 ms, the bytes go out at 100 and 200 ms and the socket closes at
            // 300 ms.
            connect(timer, &QTimer::timeout, this, [this, timer] {
                if (m_trickle.isEmpty()) {
                    timer->stop();
                    m_socket->disconnectFromHost();
                    return;
                }
                m_socket->write(m_trickle.left(1));
                m_trickle.remove(0, 1);
            });
            timer->start(s.m_intervalMs);
        } else {
            m_socket->write(s.m_body);
            m_socket->disconnectFromHost();
        }
    }

    void refill()
    {
        // Called from start() and after each write, so the flood refills only as the client drains
        // the socket.
        if (m_floodLeft <= 0 || m_socket->bytesToWrite() > FloodBacklog)
            return;
        const qint64 n = std::min(m_floodLeft, FloodChunk);
        m_socket->write(QByteArray(n, 'x'));
        m_floodLeft -= n;
        // disconnectFromHost waits for pending bytes to be written before closing.
        if (m_floodLeft == 0)
            m_socket->disconnectFromHost();
    }

    HostileHttpServer *m_server;
    QTcpSocket *m_socket;
    QByteArray m_request;
    QByteArray m_trickle;
    qint64 m_floodLeft = 0;
    bool m_started = false;
};

HostileHttpServer::HostileHttpServer() : m_server(new QTcpServer(this))
{
    // Port 0 lets the system pick a free port, which url() reads back.
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = m_server->nextPendingConnection()) {
            s->setParent(this);
            new Connection(this, s);
        }
    });
}

HostileHttpServer::~HostileHttpServer() = default;

bool HostileHttpServer::isListening() const
{
    return m_server->isListening();
}

QUrl HostileHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->serverPort()).arg(path));
}

void HostileHttpServer::reset()
{
    m_head.clear();
    m_body.clear();
    m_floodBytes = 0;
    m_intervalMs = 0;
    m_stall = false;
}

void HostileHttpServer::answer(const QByteArray &head, const QByteArray &body)
{
    reset();
    m_head = head;
    m_body = body;
}

void HostileHttpServer::trickle(const QByteArray &head, const QByteArray &body, int intervalMs)
{
    answer(head, body);
    m_intervalMs = intervalMs;
}

void HostileHttpServer::flood(qint64 bodyBytes)
{
    reset();
    m_floodBytes = bodyBytes;
}

void HostileHttpServer::stallAfterHead(const QByteArray &head)
{
    reset();
    m_head = head;
    m_stall = true;
}
