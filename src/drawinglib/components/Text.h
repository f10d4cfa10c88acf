#pragma once

#include "Component.h"

namespace kestro {

// Words laid out with word wrap in the component's box.
class Text : public Component {
public:
    Text() = default;
    QString classDisplayName() const override { return QStringLiteral("Text"); }
    void draw() override { drawLeaf(); }
    void redraw() override { paintBox(); }
};

} // namespace kestro
