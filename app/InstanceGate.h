#pragma once
// One running program per storage folder. The first start holds the folder's lock and listens
// on a local socket named after the folder; a second start asks it to bring its window to the
// front and ends.

#include <QObject>
#include <QString>

class QLocalServer;

class InstanceGate : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        First,       // this process holds the folder (or the storage will report why not)
        Raised,      // another instance holds it and brought its window to the front
        Unreachable, // another instance holds it and did not answer
    };

    explicit InstanceGate(QObject *parent = nullptr);
    Outcome start();

    // The local socket's name for a canonical storage folder.
    static QString serverName(const QString &canonicalFolder);

Q_SIGNALS:
    void raiseRequested();

private:
    void listen(const QString &name);
    void answer();
    static bool askRunning(const QString &name);

    QLocalServer *m_server = nullptr;
};
