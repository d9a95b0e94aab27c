#include "app/ErrorBoxes.h"
#include "app/InstanceGate.h"
#include "app/TarnvelApplication.h"
#include "app/Tfm_msglist.h"
#include "browse/PrivateFiles.h"
#include "storage/fvar.h"
#include "uikit/AppInfo.h"

#include <QApplication>

namespace {

// Opened attachments left by a run that ended abruptly go after a day; younger ones may still
// be open in another program.
constexpr qint64 kStaleTempFileSecs = 24 * 60 * 60;

void bringToFront(QWidget &window)
{
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.raise();
    window.activateWindow();
    // A question on top of the window stays on top of it.
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

} // namespace

int main(int argc, char **argv)
{
    TarnvelApplication app(argc, argv);
    installPolishQtTexts();
    installSystemBoxes();

    InstanceGate gate;
    switch (gate.start()) {
    case InstanceGate::Outcome::First:
        break;
    case InstanceGate::Outcome::Raised:
        return 0;
    case InstanceGate::Outcome::Unreachable:
        // Also on the terminal: a start from a script has nobody to read the box.
        qWarning("Tarnvel: %s", alreadyrunningtext().toUtf8().constData());
        showSystemBox(alreadyrunningtext(), AppInfo::title, SysBoxIcon::Warning);
        return 1;
    }
    try {
        removestalefiles(privatetempfolder(), kStaleTempFileSecs);
    } catch (const std::exception &error) {
        qWarning("Tarnvel: %s", error.what()); // the folder is refused again when it is needed
    }

    int result = 1;
    {
        Tfm_msglist window;
        QObject::connect(&gate, &InstanceGate::raiseRequested, &window,
                         [&window] { bringToFront(window); });
        if (window.FormCreate()) {
            window.show();
            result = app.exec();
        }
    }
    removepublishedfiles();
    return result;
}
