#pragma once
// Starting a server the tests run as a child process: it goes with the test process if the
// test aborts, and it tells its ports by writing a file once it listens.

#include <QProcess>
#include <QString>
#include <memory>

// Starts program with args (output forwarded, ended with the parent). Null, with *error set,
// when it does not start.
std::unique_ptr<QProcess> startChildServer(const QString &program, const QStringList &args,
                                           const QString &who, QString *error);

enum class PortFileWait { Written, Ended, TimedOut };

// Waits until the child has written portFile; notices an early exit on the way. *error names
// `who` when the file did not come.
PortFileWait waitForPortFile(QProcess &child, const QString &portFile, int timeoutMs,
                             const QString &who, QString *error);
