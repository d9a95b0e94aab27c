#include "ChildServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <csignal>
#include <sys/prctl.h>

std::unique_ptr<QProcess> startChildServer(const QString &program, const QStringList &args,
                                           const QString &who, QString *error)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // A test that aborts never reaches its stop(): the server then goes with it, not after
    // its lifetime.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process->start(program, args);
    if (!process->waitForStarted(5000)) {
        *error = "cannot start " + who + ": " + process->errorString();
        return nullptr;
    }
    return process;
}

PortFileWait waitForPortFile(QProcess &child, const QString &portFile, int timeoutMs,
                             const QString &who, QString *error)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!QFile::exists(portFile)) {
        // Waiting on the process doubles as the poll interval and notices an early exit.
        if (child.waitForFinished(50) || child.state() == QProcess::NotRunning) {
            *error = QStringLiteral("%1 ended with code %2 before listening")
                         .arg(who)
                         .arg(child.exitCode());
            return PortFileWait::Ended;
        }
        if (deadline.hasExpired()) {
            *error = QStringLiteral("%1 did not write %2 within %3 s")
                         .arg(who, portFile)
                         .arg(timeoutMs / 1000);
            return PortFileWait::TimedOut;
        }
    }
    return PortFileWait::Written;
}
