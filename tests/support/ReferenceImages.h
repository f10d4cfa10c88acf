#pragma once

#include <QImage>

namespace kestro {

// Comparing rendered pictures with the reference pictures kept beside the tests.
class ReferenceImages {
public:
    ReferenceImages() = delete;

    // How many pixels of a (against the same place in b) differ by more than
    // tolerance in any channel; antialiasing and font hinting stay within it.
    static int differingPixels(const QImage &a, const QImage &b, int tolerance = 24);
};

} // namespace kestro
