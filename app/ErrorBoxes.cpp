/*
 * Routes the storage's message hooks to the real boxes and turns caught errors into text for the
 * user. installSystemBoxes fills uiHooks() once, showSystemBox goes through that hook when one is
 * set and straight to systemMessageBox otherwise, and errorMessage picks the text for a caught
 * exception.
 */
#include "app/ErrorBoxes.h"

#include "storage/TarnvelError.h"
#include "uikit/AppInfo.h"
#include "uikit/MojDBox.h"
#include "uikit/SystemBoxes.h"

namespace {

// Maps the storage's icon kind onto the dialog type of the boxes; a value outside the three cases
// yields mtCustom.
TMsgDlgType boxType(SysBoxIcon icon)
{
    switch (icon) {
    case SysBoxIcon::Error:
        return mtError;
    case SysBoxIcon::Warning:
        return mtWarning;
    case SysBoxIcon::Information:
        return mtInformation;
    }
    return mtCustom;
}

} // namespace

void installSystemBoxes()
{
    UiHooks &hooks = uiHooks();
    hooks.showMessage = [](const QString &text) { ShowMessage(text); };
    hooks.systemBox = [](const QString &text, const QString &caption, SysBoxIcon icon) {
        systemMessageBox(text, caption, boxType(icon));
    };
    hooks.systemAsk = [](const QString &text, const QString &caption, SysBoxIcon icon) {
        return systemQuestion(text, caption, boxType(icon));
    };
}

void showSystemBox(const QString &text, const QString &caption, SysBoxIcon icon)
{
    if (uiHooks().systemBox)
        uiHooks().systemBox(text, caption, icon);
    else
        systemMessageBox(text, caption, boxType(icon));
}

void showDefaultErrorBox(const QString &message)
{
    showSystemBox(message, AppInfo::title, SysBoxIcon::Error);
}

QString errorMessage(const std::exception &error)
{
    // A TarnvelError gives its own message rather than what().
    if (auto *own = dynamic_cast<const TarnvelError *>(&error))
        return own->message();
    // Foreign errors (the standard library's, Qt's) carry what they carry.
    return QString::fromUtf8(error.what());
}
