#pragma once

#include "Component.h"

#include <vector>

namespace kestro {

class Graphic;

// A free-hand stroke through its `points` (x1,y1,x2,y2,… in its own box),
// drawn with `color`, `thickness` and `alpha`. While a finger draws it, points
// are appended one at a time and only the newest segment is added to the
// picture; every other change repaints the whole stroke from the list, and a
// new width or height scales the points to the new box.
class Sketch : public Component {
public:
    // The built-in preview sample: an open S-shaped curve of 159 points on an
    // 89 × 116 grid, from (7, 116) to (89, 0).
    static const std::vector<double> &previewSample();

    Sketch() = default;
    QString classDisplayName() const override { return QStringLiteral("Sketch"); }

    // Plain geometry is kept in steps of 0.5; a changed width or height scales
    // the points (the raw names never do).
    void setProperty(const QString &name, const Value &value, bool apply = false) override;
    void draw() override;
    // Repaints the whole stroke from the map; nothing without a display object.
    void redraw() override;
    // Strokes the list from the number at index start (an even index) on,
    // moving the pen to the first point first when start is 2.
    virtual void redrawFrom(int start);
    // Adds the newest segment to the picture. Reads only the tail of the
    // point text, so it costs the same however long the stroke has grown.
    virtual void drawLastPoint();
    // Appends one point to `points` in place: the text is not copied, so a
    // growing stroke costs amortised O(1) per point. The value is not
    // compared with what was last shown (the stroke is live); the component
    // is marked for repaint.
    void appendPoint(double x, double y);
    // Erases the picture and lays the transparent box again.
    virtual void clear();
    // Scales the points from the old box to the current one, each coordinate
    // rounded to 0.5. Skipped, leaving the points as they are, when there are
    // no points or either scale is not a finite number (an old size of 0 or
    // NaN, or a new size that is not a number).
    virtual void resize(double oldWidth, double oldHeight);
    // The catalogue's defaults and a fresh id, then the sample scaled to the box.
    void createPreview() override;

    // The numbers of a `points` value: a list's elements, or the text split at ",".
    static std::vector<double> readPoints(const Value &points);
    // The numbers as the comma text of the stored form.
    static QString writePoints(const std::vector<double> &numbers);

protected:
    // The stroke's surface: the remembered display object as a Graphic.
    Graphic *surface() const;
    // The line style (and for a filled stroke its fill) of a full repaint.
    virtual void beginStroke(Graphic &graphic);
    virtual void endStroke(Graphic &graphic);
    // Whether the stroke's later points are truncated to whole numbers when repainted.
    virtual bool truncatesPoints() const { return false; }
    // The kind's own new surface; a free-hand arrow adds its head layer.
    virtual std::shared_ptr<Graphic> buildSurface();
    // Lays the transparent box of a new surface, before or after the map is applied.
    virtual bool boxBeforeApply() const { return true; }
    // Reads the last two points of the list: false when it holds fewer.
    bool lastTwoPoints(double out[4]) const;
    // The sample that createPreview scales, and its extent (whole numbers).
    virtual const std::vector<double> &sample() const { return previewSample(); }
    void applySample(const std::vector<double> &sample);
};

} // namespace kestro
