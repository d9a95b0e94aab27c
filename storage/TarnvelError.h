#pragma once
// The root of the program's own errors. Each carries the text the user sees, so whoever
// catches one (a dialog, the main window, the application's default error box) can show it
// without knowing which layer raised it.

#include <QString>
#include <stdexcept>

class TarnvelError : public std::runtime_error
{
public:
    explicit TarnvelError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};
