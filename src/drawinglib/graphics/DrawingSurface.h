#pragma once

#include "platform/display/Sprite.h"

namespace kestro {

// What components draw on. Its width and height are declared sizes, the box
// the component draws in, and never scale what is drawn: a component
// repaints itself at a new size instead. (A plain display object's width is
// the extent of its content and setting it scales; for a group holding a
// background and children that would feed back on itself at every draw.)
class DrawingSurface : public Sprite {
public:
    // Sizes beyond this are refused: stored sizes come from outside, and the
    // kinds allocate pictures of their surface's size.
    static constexpr double MAX_SIZE = 8192;

    DrawingSurface() = default;

    double declaredWidth() const { return _width; }
    double declaredHeight() const { return _height; }
    // A new size shows nowhere until the component repaints, yet it is a change of the object.
    void setWidth(double width) override { resize(_width, clampSize(width, "width")); }
    void setHeight(double height) override { resize(_height, clampSize(height, "height")); }

    // Not finite or negative counts as 0; above MAX_SIZE is clamped (and logged).
    static double clampSize(double size, const char *what);

private:
    void resize(double &size, double to)
    {
        if (size == to)
            return;
        size = to;
        noteChange();
    }

    double _width = 0;
    double _height = 0;
};

} // namespace kestro
