/*
 * Builds the program icon from whichever sized pictures exist among the built-in resources,
 * falling back to a drawn icon when none do.
 */
#include "shell/AppIcon.h"

#include "uikit/Icons.h"

#include <QFile>

QIcon applicationIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString path = QStringLiteral(":/icons/tarnvel-%1.png").arg(size);
        if (QFile::exists(path))
            icon.addFile(path, QSize(size, size));
    }
    return icon.isNull() ? toolIcon(ToolIcon::Application) : icon;
}
