#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

namespace kestro {

// Whether rendered colours are the ones meant, to within antialiasing,
// premultiplication and a codec's rounding.
class Colours {
public:
    Colours() = delete;

    // The largest difference of any one channel, alpha included.
    static int difference(QColor a, QColor b);
    // Every channel, alpha included, within tolerance.
    static bool near(QColor actual, QColor expected, int tolerance);
    // Red, green and blue within tolerance; alpha is not looked at (decoded
    // frames, where only the colour is in question).
    static bool nearRgb(QRgb actual, QRgb expected, int tolerance);
    // How many pixels of area in picture are near colour.
    static int countNear(const QImage &picture, const QRect &area, QColor colour, int tolerance);
};

} // namespace kestro
