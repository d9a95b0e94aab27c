#pragma once
// Which splash picture to show and where, as plain geometry: every screen layout can be tried
// without a screen.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace SplashRules {

struct Picture
{
    QString name; // the resource's name
    QSize size;
};

// The pictures the program carries, smallest first.
const QList<Picture> &pictures();

// Half a length in whole pixels; a half pixel goes to the even neighbour (1919 -> 960).
int halfToEven(int length);

// The largest picture that fits into half the work area, or the smallest when none does.
QString pickResourceName(const QSize &workArea);

// The monitor that holds the cursor, else the one nearest to it: an index into monitors, or
// -1 when there are none (the caller then takes the primary screen).
int bestMonitor(const QPoint &cursor, const QList<QRect> &monitors);

// Where a window of this size sits centred in the work area (halves truncated towards zero).
QPoint centredTopLeft(const QRect &workArea, const QSize &window);

} // namespace SplashRules
