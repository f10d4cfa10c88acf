#pragma once

#include "Sketch.h"

namespace kestro {

// A free-hand stroke with an arrowhead at its newest point and, when `shadow`
// is true, a drop shadow. The head is drawn on a layer that is the first
// child of the stroke's surface, shared (like the surface) by the copies of
// the stroke in all frames.
class SketchArrow : public Sketch {
public:
    // Points closer than this to the last one, in both x and y, do not set the
    // head's direction in a full repaint.
    static constexpr double DIRECTION_REACH = 10;
    // The shadow distance of a full repaint (a live step uses SHADOW_SIZE).
    static constexpr double REPAINT_SHADOW_DISTANCE = 6;

    SketchArrow();
    QString classDisplayName() const override { return QStringLiteral("SketchArrow"); }

    void redraw() override;
    void drawLastPoint() override;
    // Draws the head at (x2, y2) pointing from (x1, y1), given those four numbers.
    void drawArrow(const std::vector<double> &segment);

    // The head layer: the one this object built, or else the surface's first child.
    Graphic *headLayer();

    // The setting "ShadowSize", read when the object is made.
    const double SHADOW_SIZE;

protected:
    bool truncatesPoints() const override { return true; }
    std::shared_ptr<Graphic> buildSurface() override;
    bool boxBeforeApply() const override { return false; }

private:
    void drawHead(Graphic &layer, double x, double y, double direction);

    std::weak_ptr<Graphic> _arrow;
};

} // namespace kestro
