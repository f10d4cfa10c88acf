#pragma once

#include "Group.h"

namespace kestro {

// The premade-shape kind ("Shape" in stored frames; the display list already
// has a class of that name): a group built from a shape document, whose id is its shape
// name followed by a number.
class ShapeComponent : public Group {
public:
    ShapeComponent() = default;
    QString classDisplayName() const override { return QStringLiteral("Shape"); }
    // Nothing while the map has no name; otherwise the shape's defaults, a
    // fresh id of the shape name, and the name written back.
    void create() override;

protected:
    bool createsFromCatalogue() const override { return false; }
};

} // namespace kestro
