/*
 * Shows the program's plain message boxes and yes/no boxes as Qt message boxes and connects them
 * to the storage's hooks. Both kinds go through iconFor, displayText and prepare before exec, and
 * take their button captions from mojdboxcaption. showSystemBox prefers the hook, so whatever is
 * installed there sees every box.
 */
#include "app/SystemBoxes.h"

#include "app/AppInfo.h"
#include "app/MojDBox.h"
#include "storage/TarnvelError.h"
#include "storage/UiHooks.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

QMessageBox::Icon iconFor(SysBoxIcon icon)
{
    switch (icon) {
    case SysBoxIcon::Error:
        return QMessageBox::Critical;
    case SysBoxIcon::Warning:
        return QMessageBox::Warning;
    case SysBoxIcon::Information:
        return QMessageBox::Information;
    }
    // Reached only for a value outside the enumeration.
    return QMessageBox::NoIcon;
}

QString displayText(QString text)
{
    // CR LF pairs become single LF, so texts with either line convention break into lines the same
    // way.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

void prepare(QMessageBox &box)
{
    // Plain text keeps markup-like characters in an error message from being rendered as rich
    // text; stays-on-top keeps the box visible even when no window is up or another window covers
    // it.
    box.setTextFormat(Qt::PlainText);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

} // namespace

void systemMessageBox(const QString &text, const QString &caption, SysBoxIcon icon)
{
    QMessageBox box(iconFor(icon), caption, displayText(text), QMessageBox::Ok);
    prepare(box);
    box.button(QMessageBox::Ok)->setText(mojdboxcaption(mbOK));
    box.exec();
}

bool systemQuestion(const QString &text, const QString &caption, SysBoxIcon icon)
{
    QMessageBox box(iconFor(icon), caption, displayText(text), QMessageBox::Yes | QMessageBox::No);
    prepare(box);
    box.button(QMessageBox::Yes)->setText(mojdboxcaption(mbYes));
    box.button(QMessageBox::No)->setText(mojdboxcaption(mbNo));
    // Enter and Escape both answer No, so only an explicit Yes returns true.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void installSystemBoxes()
{
    UiHooks &hooks = uiHooks();
    hooks.showMessage = [](const QString &text) { ShowMessage(text); };
    hooks.systemBox = [](const QString &text, const QString &caption, SysBoxIcon icon) {
        systemMessageBox(text, caption, icon);
    };
    hooks.systemAsk = [](const QString &text, const QString &caption, SysBoxIcon icon) {
        return systemQuestion(text, caption, icon);
    };
}

void showSystemBox(const QString &text, const QString &caption, SysBoxIcon icon)
{
    if (uiHooks().systemBox)
        uiHooks().systemBox(text, caption, icon);
    else
        systemMessageBox(text, caption, icon);
}

void showDefaultErrorBox(const QString &message)
{
    showSystemBox(message, AppInfo::title, SysBoxIcon::Error);
}

QString errorMessage(const std::exception &error)
{
    if (auto *own = dynamic_cast<const TarnvelError *>(&error))
        return own->message();
    // Foreign errors (the standard library's, Qt's) carry what they carry.
    return QString::fromUtf8(error.what());
}
