/*
 * Measures colours channel by channel: near compares the largest gap found by difference with the
 * tolerance, and countNear applies near to each pixel of an area.
 */
#include "Colours.h"

#include <algorithm>
#include <cstdlib>

namespace kestro {

int Colours::difference(QColor a, QColor b)
{
    // For example, (250, 3, 0) against (255, 0, 0), both opaque, gives 5.
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()),
                     std::abs(a.alpha() - b.alpha())});
}

bool Colours::near(QColor actual, QColor expected, int tolerance)
{
    return difference(actual, expected) <= tolerance;
}

bool Colours::nearRgb(QRgb actual, QRgb expected, int tolerance)
{
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance && std::abs(qGreen(actual) - qGreen(expected)) <= tolerance
        && std::abs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

int Colours::countNear(const QImage &picture, const QRect &area, QColor colour, int tolerance)
{
    int n = 0;
    // Clipping keeps pixelColor within the picture. An area wholly outside leaves an empty
    // rectangle, whose bottom is above its top, so the count is 0.
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (near(picture.pixelColor(x, y), colour, tolerance))
                ++n;
    return n;
}

} // namespace kestro
