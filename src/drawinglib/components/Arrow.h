#pragma once

#include "Line.h"

namespace kestro {

// A straight line with an arrowhead at its second end point and, when
// `shadow` is true, a drop shadow. The head is drawn on a layer that is the
// child of the line's surface, shared (like the surface) by the copies of the
// arrow in all frames, so the head shows where the frame drawn last put it.
class Arrow : public Line {
public:
    // Moves of the second end point this short (in both x and y) give no
    // direction: the head keeps its last drawing.
    static constexpr double HEAD_REACH = 1;

    Arrow();
    QString classDisplayName() const override { return QStringLiteral("Arrow"); }
    void redraw() override;

    // The head layer: the one this object built, or else the surface's child.
    Graphic *headLayer();

    // The setting "ShadowSize", read when the object is made.
    const double SHADOW_SIZE;

protected:
    std::shared_ptr<Graphic> buildSurface() override;

private:
    std::weak_ptr<Graphic> _arrow;
};

} // namespace kestro
