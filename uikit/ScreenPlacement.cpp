/*
 * Moves a window so that its frame is centred on its screen's work area or on the whole monitor.
 */
#include "uikit/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void centreOnScreen(QWidget *window, ScreenArea area)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // With no screen at all there is nothing to centre on, so the window stays where it is.
    if (!screen)
        return;
    const QRect bounds =
        area == ScreenArea::WorkArea ? screen->availableGeometry() : screen->geometry();
    QRect frame = window->frameGeometry();
    frame.moveCenter(bounds.center());
    window->move(frame.topLeft());
}
