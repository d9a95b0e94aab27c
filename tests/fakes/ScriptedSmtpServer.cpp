/*
 * Runs the script against one client, one entry at a time. advance() walks entries until a C: or
 * READ: needs bytes that have not arrived yet, and each readyRead calls it again. m_consumed marks
 * how much of m_received earlier entries have matched. A failure ends the walk for good.
 */
#include "ScriptedSmtpServer.h"

ScriptedSmtpServer::ScriptedSmtpServer(QList<QByteArray> script, QObject *parent)
    : QObject(parent), m_script(std::move(script))
{
    // Port 0 lets the system pick a free port, which tests read through port().
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedSmtpServer::accept);
    m_drip.setInterval(20);
    connect(&m_drip, &QTimer::timeout, this, [this] {
        if (m_socket)
            m_socket->write(m_dripBytes);
    });
}

void ScriptedSmtpServer::accept()
{
    QTcpSocket *socket = m_server.nextPendingConnection();
    // A second connection is aborted at once, so m_socket stays the first client.
    if (m_socket) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    m_socket = socket;
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, [this] {
        m_received += m_socket->readAll();
        advance();
    });
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        m_clientGone = true;
        m_drip.stop();
    });
    // Called here so that an opening "S:" greeting goes out before the client writes anything.
    advance();
}

void ScriptedSmtpServer::advance()
{
    while (m_socket && m_failure.isEmpty() && m_index < m_script.size()) {
        const QByteArray &entry = m_script.at(m_index);
        if (entry.startsWith("S: ")) {
            m_socket->write(entry.mid(3));
        } else if (entry.startsWith("C: ")) {
            const QByteArray expected = entry.mid(3);
            const QByteArray got = m_received.mid(m_consumed, expected.size());
            // A prefix test accepts partial writes. For example, with "EHLO a\r\n" (8 bytes)
            // expected and "EHL" received, got is a prefix of it, 3 < 8, and advance waits for
            // more.
            if (!expected.startsWith(got)) {
                m_failure = QStringLiteral("turn %1: expected \"%2\", the client wrote \"%3\"")
                                .arg(m_index)
                                .arg(QString::fromLatin1(expected.left(200)),
                                     QString::fromLatin1(m_received.mid(m_consumed, 200)));
                m_socket->abort();
                return;
            }
            if (got.size() < expected.size())
                return; // more to come
            m_consumed += expected.size();
        } else if (entry.startsWith("READ: ")) {
            const qsizetype n = entry.mid(6).toLongLong();
            if (m_received.size() - m_consumed < n)
                return;
            m_consumed += n;
        } else if (entry.startsWith("DRIP: ")) {
            m_dripBytes = entry.mid(6);
            m_drip.start();
        } else if (entry == "CLOSE") {
            m_socket->disconnectFromHost();
        } else if (entry == "STALL") {
            // nothing: the client's time-out must end it
        } else {
            m_failure = QStringLiteral("bad script entry %1").arg(m_index);
            return;
        }
        ++m_index;
    }
}
