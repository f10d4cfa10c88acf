#pragma once

#include "Component.h"

namespace kestro {

// An ellipse inscribed in its box, with an outline and a fill.
class Circle : public Component {
public:
    Circle() = default;
    QString classDisplayName() const override { return QStringLiteral("Circle"); }
    void draw() override { drawLeaf(); }
    void redraw() override { paintBox(); }
};

} // namespace kestro
