#pragma once

#include <QtGlobal>

namespace kestro {

// A shadow cast by an object's drawn picture: its alpha, blurred, tinted and
// drawn offset beneath it. Distance and blur are in the units of the object's
// parent, so a zoomed view zooms its shadows too. The angle is in degrees,
// clockwise on screen from the x axis.
struct DropShadowFilter {
    double distance = 4;
    double angle = 45;
    double blur = 4;
    quint32 color = 0x000000;
    double alpha = 1;
};

} // namespace kestro
