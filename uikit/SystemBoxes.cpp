/*
 * Shows ownerless message and yes/no boxes with the same icon, text handling and Polish captions
 * as the program's other boxes, each one modal until it is answered.
 */
#include "uikit/SystemBoxes.h"

#include <QPushButton>

void systemMessageBox(const QString &text, const QString &caption, TMsgDlgType type)
{
    QMessageBox box(boxIcon(type), caption, boxText(text), QMessageBox::Ok);
    prepareBox(box);
    box.button(QMessageBox::Ok)->setText(mojdboxcaption(mbOK));
    box.exec();
}

bool systemQuestion(const QString &text, const QString &caption, TMsgDlgType type)
{
    QMessageBox box(boxIcon(type), caption, boxText(text), QMessageBox::Yes | QMessageBox::No);
    prepareBox(box);
    box.button(QMessageBox::Yes)->setText(mojdboxcaption(mbYes));
    box.button(QMessageBox::No)->setText(mojdboxcaption(mbNo));
    // No is both the default and the Escape answer, so a box that is dismissed without a choice
    // returns false.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
