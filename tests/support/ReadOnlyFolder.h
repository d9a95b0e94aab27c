#pragma once
// A folder in which nothing can be created or deleted, also when the tests run as root: the
// folder loses its write bits, and for the lifetime of the object the calling thread gives up
// the capabilities that let root ignore them. Both are restored on destruction.

#include <QString>

class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &path);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    // Empty when a probe file could not be created in the folder; otherwise why the folder is
    // still writable.
    QString failure() const { return m_failure; }

private:
    QString m_path;
    QString m_failure;
    bool m_capsLowered = false;
    unsigned m_savedEffective[2] = {0, 0};
};
