/*
 * Keeps one running instance per storage folder and user. start takes the folder's lock first. The
 * holder listens on a local socket whose name serverName derives from the canonical folder. A
 * later process that finds the lock held connects to that socket, sends one raise line and waits
 * for the raised line back. answer serves the holder's side and emits raiseRequested for each
 * valid request.
 */
#include "app/InstanceGate.h"

#include "storage/fvar.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

const QByteArray kRaise = "raise\n";
const QByteArray kRaised = "raised\n";
// The running instance may itself be starting: between its lock and its socket lie only a few
// calls, but a busy computer can make them slow.
constexpr int kFindRunningMs = 5000;
// How long askRunning waits for its request to be written and for each part of the answer.
constexpr int kAnswerMs = 5000;

} // namespace

InstanceGate::InstanceGate(QObject *parent) : QObject(parent) {}

QString InstanceGate::serverName(const QString &canonicalFolder)
{
    // Only the first 16 hex characters of the SHA-256 digest go into the name, with the user in
    // front, so one user's starts on one folder meet on the same socket while another user's get a
    // different name.
    const QByteArray digest =
        QCryptographicHash::hash(canonicalFolder.toUtf8(), QCryptographicHash::Sha256).toHex();
#ifdef Q_OS_UNIX
    const QString user = QString::number(::geteuid());
#else
    const QString user = qEnvironmentVariable("USERNAME");
#endif
    return QStringLiteral("tarnvel-%1-%2").arg(user, QString::fromLatin1(digest.left(16)));
}

InstanceGate::Outcome InstanceGate::start()
{
    const StorageLock lock = lockstorage();
    const QString name = serverName(canonicalstoragefolder());
    if (lock == StorageLock::Taken) {
        listen(name);
        return Outcome::First;
    }
    if (lock == StorageLock::Failed)
        return Outcome::First; // the storage's start-up names the fault
    // The lock is held elsewhere: Raised when the holder answers, Unreachable when it cannot be
    // found or does not reply in time.
    return askRunning(name) ? Outcome::Raised : Outcome::Unreachable;
}

void InstanceGate::listen(const QString &name)
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceGate::answer);
    // We hold the folder's lock, so a socket left under this name belongs to an instance that
    // is gone.
    if (!m_server->listen(name) && QLocalServer::removeServer(name))
        m_server->listen(name);
    // Listening can still fail; the process goes on as the first instance, only without answering
    // later starts.
    if (!m_server->isListening())
        qWarning("Tarnvel: no local socket %s: %s", qPrintable(name),
                 qPrintable(m_server->errorString()));
}

void InstanceGate::answer()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            // The request may arrive in pieces; nothing happens until a whole line is buffered,
            // and any other line is dropped without a reply.
            if (!socket->canReadLine())
                return;
            if (socket->readLine(64) == kRaise) {
                Q_EMIT raiseRequested();
                socket->write(kRaised);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

bool InstanceGate::askRunning(const QString &name)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QLocalSocket socket;
    while (true) {
        socket.connectToServer(name);
        // When each attempt fails at once, a round takes about 100 ms, so the server is looked for
        // during roughly 5 s before giving up.
        if (socket.waitForConnected(500))
            break;
        if (elapsed.elapsed() > kFindRunningMs)
            return false;
        QThread::msleep(100);
    }
    socket.write(kRaise);
    if (!socket.waitForBytesWritten(kAnswerMs))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kAnswerMs))
            return false;
    }
    return socket.readLine(64) == kRaised;
}
