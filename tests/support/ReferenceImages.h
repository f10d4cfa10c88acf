#pragma once

#include <QImage>
#include <QString>

namespace kestro {

// Comparing rendered pictures with the reference pictures kept beside the tests.
class Stage;

class ReferenceImages {
public:
    ReferenceImages() = delete;

    // The stage painted as the screen shows it, over white, antialiased, at
    // one stage unit a pixel.
    static QImage shotOf(Stage &stage, int width, int height);

    // How many pixels of a (against the same place in b) differ by more than
    // tolerance in any channel; antialiasing and font hinting stay within it.
    // Pixels that only the larger picture has all count.
    static int differingPixels(const QImage &a, const QImage &b, int tolerance = 24);

    // The reference picture at path. With KESTRO_WRITE_REFERENCES set, shot is
    // first written there (a failed write gives no picture), so that a changed
    // drawing can be looked at and taken as the new reference.
    static QImage load(const QImage &shot, const QString &path);

    // Four coloured quadrants, so that a picture cut, turned or flipped the
    // wrong way shows.
    static QImage quadrants(int width, int height);
};

} // namespace kestro
