#pragma once
// The checks the SMTP settings dialog runs before it saves, without a window: they take the
// fields as typed and name the first one the user has to correct, with the text to show.

#include <QString>

// The dialog's fields as they stand when the user saves; a list with nothing selected is -1.
struct SmtpSettingsForm
{
    QString host;
    QString port;
    QString from;
    QString subject;
    QString username;
    QString password;
    int authType = -1;
    int tlsType = -1;
};

enum class SmtpSettingsField { None, Host, Port, From, Subject, Username, Password, Auth, Tls };

struct SmtpSettingsCheck
{
    SmtpSettingsField field = SmtpSettingsField::None; // None: every check passed
    QString text;
};

// Runs the checks in the order the user meets them and stops at the first that fails.
SmtpSettingsCheck checkSmtpSettings(const SmtpSettingsForm &form);

// The port as a number, or 0 when the text is not one between 1 and 65535.
int smtpPortNumber(const QString &text);
