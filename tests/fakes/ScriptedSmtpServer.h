#pragma once
// A scripted SMTP peer on 127.0.0.1 for tests of the client's socket side. The script is the
// dialogue itself, one entry per turn:
//   "S: <bytes>"  the server sends these bytes
//   "C: <bytes>"  the client must write exactly these bytes next
//   "READ: <n>"   wait until the client has written n more bytes, whatever they are
//   "DRIP: <bytes>" send these bytes every 20 ms until the client goes away
//   "CLOSE"       drop the connection
//   "STALL"       stop answering, keep the connection open
// One connection is served; the server and its connection go with the object.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

class ScriptedSmtpServer : public QObject
{
    Q_OBJECT
public:
    explicit ScriptedSmtpServer(QList<QByteArray> script, QObject *parent = nullptr);
    quint16 port() const { return m_server.serverPort(); }
    // Everything the client wrote.
    QByteArray received() const { return m_received; }
    // The first difference between the script and what the client wrote; empty when none.
    QString failure() const { return m_failure; }
    // The script ran to its last entry (a STALL or DRIP counts as reached).
    bool completed() const { return m_index >= m_script.size(); }
    bool hasClient() const { return m_socket != nullptr; }
    bool clientGone() const { return m_clientGone; }

private:
    void accept();
    void advance();

    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QList<QByteArray> m_script;
    qsizetype m_index = 0;
    QByteArray m_received;
    qsizetype m_consumed = 0; // bytes of m_received matched by C: and READ: so far
    QString m_failure;
    QTimer m_drip;
    QByteArray m_dripBytes;
    bool m_clientGone = false;
};
