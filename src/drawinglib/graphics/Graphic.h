#pragma once

#include "platform/display/Sprite.h"

namespace kestro {

// The drawing surface of a leaf component. Its size is the transparent box it
// paints, which also gives it its hit area.
class Graphic : public Sprite {
public:
    // Sizes beyond this are refused: stored sizes come from outside, and later
    // kinds allocate pictures of their surface's size.
    static constexpr double MAX_SIZE = 16384;

    Graphic() = default;

    // Clears the surface, paints a fully transparent w × h box from the origin
    // and takes that as its size. Sizes that are not finite count as 0; sizes
    // above MAX_SIZE are clamped to it (and logged).
    void draw(double w, double h);

    static double clampSize(double size, const char *what);
};

} // namespace kestro
