#pragma once
// Boxes without an owner window, for what must be said before any window exists or after
// the last one has gone. Type and buttons follow MojDBox; captions are Polish too.

#include "uikit/MojDBox.h"

#include <QString>

void systemMessageBox(const QString &text, const QString &caption, TMsgDlgType type);
// Yes/No, No is the default and answers Escape; true on Yes.
bool systemQuestion(const QString &text, const QString &caption, TMsgDlgType type);
