#pragma once
// Where windows open on the screen.

class QWidget;

enum class ScreenArea {
    WorkArea, // the screen without the task bar and panels
    Monitor,  // the whole monitor
};

// Centres the window on the screen it is on (the primary screen before it is shown).
void centreOnScreen(QWidget *window, ScreenArea area);
