#pragma once

#include "Component.h"

namespace kestro {

// A free-hand stroke: its points in its own box, drawn with a colour, thickness and opacity.
class Sketch : public Component {
public:
    Sketch() = default;
    QString classDisplayName() const override { return QStringLiteral("Sketch"); }
    void draw() override { drawLeaf(); }
    void redraw() override { paintBox(); }
};

} // namespace kestro
