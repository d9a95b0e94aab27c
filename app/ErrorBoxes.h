#pragma once
// Where the program's errors reach the user outside any dialog: the boxes storage asks for
// through its hooks (they can come before any window exists), and the application's default
// error box for an error that no handler caught.

#include "storage/UiHooks.h"

#include <QString>
#include <exception>

// Points uiHooks() at the real boxes.
void installSystemBoxes();

// Through uiHooks() (tests watch the boxes there).
void showSystemBox(const QString &text, const QString &caption, SysBoxIcon icon);

// The application's default error box: the standard error box with the error's message,
// captioned with the application title. The program goes on afterwards.
void showDefaultErrorBox(const QString &message);
// The text the user sees for a caught error.
QString errorMessage(const std::exception &error);
