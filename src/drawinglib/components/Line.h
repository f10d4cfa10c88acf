#pragma once

#include "Component.h"

namespace kestro {

class Graphic;

// A straight line between two end points (`x1`,`y1`) and (`x2`,`y2`) in its
// own box. Its width and height, read through getProperty, are the distances
// between the end points whatever the map holds; the width() and height()
// accessors read the map's entries. Setting a width or height moves the end
// point with the larger coordinate so that the derived size follows.
class Line : public Component {
public:
    Line() = default;
    QString classDisplayName() const override { return QStringLiteral("Line"); }
    Value getProperty(const QString &name) const override;
    void setProperty(const QString &name, const Value &value, bool apply = false) override;
    void draw() override;
    // Repaints the stroke from the map; nothing without a display object.
    void redraw() override;
    // The catalogue's defaults and a fresh id, then the box's diagonal from
    // the lower left to the upper right.
    void createPreview() override;

protected:
    Graphic *surface() const;
    // The kind's own new surface; an arrow adds its head layer.
    virtual std::shared_ptr<Graphic> buildSurface();
};

} // namespace kestro
