#pragma once

#include "DrawingSurface.h"

namespace kestro {

// The drawing surface of a group: a display container that can clip its
// content to its box and draw a bounds frame over itself.
class Container : public DrawingSurface {
public:
    static constexpr double BOUNDS_SIZE = 7;
    static constexpr quint32 BOUNDS_COLOR = 0x222222;

    Container() = default;

    bool clipContent = false;

    // With clipContent, installs a new w × h clip shape named "MASK" + the
    // container's name in place of the previous one; recursive also redraws the
    // clips of nested containers at their own size. Sizes are whole numbers,
    // clamped like the leaves' surfaces.
    void draw(double w, double h, bool recursive = false);
    // A frame just outside the box, over what is drawn already (not cleared first).
    void drawBounds(double scale = 1);
};

} // namespace kestro
