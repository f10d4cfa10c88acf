#pragma once

#include "DrawingSurface.h"

namespace kestro {

// The drawing surface of a leaf component. Its size is the transparent box it
// paints, which also gives it its hit area.
class Graphic : public DrawingSurface {
public:
    Graphic() = default;

    // Clears the surface, paints a fully transparent w × h box from the origin
    // and takes that as its size (clamped like every surface size).
    void draw(double w, double h);
};

} // namespace kestro
