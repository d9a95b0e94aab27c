/*
 * Turns an exception that escaped an action into a message box, through a replaceable function
 * that defaults to the system error box.
 */
#include "uikit/GuardedAction.h"

#include "uikit/AppInfo.h"
#include "uikit/SystemBoxes.h"

namespace {

const char *const kUnknownError = "Nieznany błąd.";

// A function-local static, so the default exists before any setEscapedErrorBox call, and a set
// function replaces it for all later errors.
std::function<void(const QString &)> &escapedErrorBox()
{
    static std::function<void(const QString &)> show = [](const QString &message) {
        systemMessageBox(message, AppInfo::title, mtError);
    };
    return show;
}

} // namespace

void setEscapedErrorBox(std::function<void(const QString &message)> show)
{
    escapedErrorBox() = std::move(show);
}

void showEscapedError(std::exception_ptr error)
{
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // The program's own errors keep their text in what() as UTF-8.
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QString::fromUtf8(kUnknownError);
    }
    escapedErrorBox()(message);
}

void runGuarded(const std::function<void()> &action)
{
    guarded(action)();
}
