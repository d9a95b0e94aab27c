#include "app/TarnvelApplication.h"

#include "app/ErrorBoxes.h"
#include "shell/AppIcon.h"
#include "uikit/AppInfo.h"
#include "uikit/GuardedAction.h"

#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

TarnvelApplication::TarnvelApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(AppInfo::title);
    // Ties the windows to the installed desktop entry (the Wayland app id, task bar icons).
    setDesktopFileName(QStringLiteral("pl.example.tarnvel"));
    // Every window and dialog of the program carries the program's icon.
    setWindowIcon(applicationIcon());
    // Errors that escape a connected action (see guarded()) reach the user here.
    setEscapedErrorBox([](const QString &message) { showDefaultErrorBox(message); });
}

bool installPolishQtTexts()
{
    static QPointer<QTranslator> installed;
    if (installed)
        return true;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_pl"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}
