/*
 * Pure geometry for the splash screen: which picture suits a work area, which monitor a cursor
 * belongs to, and where a window sits centred. Only sizes, points and rectangles go in, so no real
 * screen is touched and every layout can be tried directly.
 */
#include "shell/SplashRules.h"

#include <limits>

namespace SplashRules {

const QList<Picture> &pictures()
{
    static const QList<Picture> list = {
        {QStringLiteral("SPLASH_480"), QSize(480, 300)},
        {QStringLiteral("SPLASH_720"), QSize(720, 450)},
        {QStringLiteral("SPLASH_960"), QSize(960, 600)},
        {QStringLiteral("SPLASH_1600"), QSize(1600, 1000)},
    };
    return list;
}

int halfToEven(int length)
{
    const int down = length / 2;
    if (length % 2 == 0)
        return down;
    // Exactly half way between down and down + 1 (or down - 1 for a negative length).
    const int other = length > 0 ? down + 1 : down - 1;
    // An odd length goes to the even neighbour: 1919 gives 959 or 960 and picks 960, 1917 gives
    // 958, and -3 gives -2.
    return down % 2 == 0 ? down : other;
}

QString pickResourceName(const QSize &workArea)
{
    const int a = halfToEven(workArea.width());
    const int b = halfToEven(workArea.height());
    // Starting from the smallest means a work area too small for every picture still gets one.
    // Because the list grows in size, the last picture that fits is the largest: 1920x1080 halves
    // to 960x540, so 720x450 wins.
    QString choice = pictures().first().name;
    for (const Picture &picture : pictures())
        if (picture.size.width() <= a && picture.size.height() <= b)
            choice = picture.name;
    return choice;
}

namespace {

qint64 squaredDistance(const QPoint &p, const QRect &r)
{
    const qint64 dx = p.x() < r.left()    ? r.left() - p.x()
                      : p.x() > r.right() ? p.x() - r.right()
                                          : 0;
    const qint64 dy = p.y() < r.top()      ? r.top() - p.y()
                      : p.y() > r.bottom() ? p.y() - r.bottom()
                                           : 0;
    // The result is zero when the point lies inside the rectangle, right and bottom edges
    // included; 64-bit values keep the squares from overflowing.
    return dx * dx + dy * dy;
}

} // namespace

int bestMonitor(const QPoint &cursor, const QList<QRect> &monitors)
{
    int best = -1;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (int i = 0; i < monitors.size(); ++i) {
        const qint64 distance = squaredDistance(cursor, monitors.at(i));
        // Strict less-than keeps the earlier monitor on a tie.
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

QPoint centredTopLeft(const QRect &workArea, const QSize &window)
{
    return {workArea.left() + (workArea.width() - window.width()) / 2,
            workArea.top() + (workArea.height() - window.height()) / 2};
}

} // namespace SplashRules
