#pragma once

#include "Component.h"

namespace kestro {

// A rectangle with an outline and a fill.
class Rectangle : public Component {
public:
    Rectangle() = default;
    QString classDisplayName() const override { return QStringLiteral("Rectangle"); }
    void draw() override { drawLeaf(); }
    void redraw() override { paintBox(); }
};

} // namespace kestro
