#pragma once

#include "Component.h"

namespace kestro {

// One of the kest's pictures, shown in the box, cut to its mask.
class Image : public Component {
public:
    Image() = default;
    QString classDisplayName() const override { return QStringLiteral("Image"); }
    void draw() override { drawLeaf(); }
    void redraw() override { paintBox(); }
};

} // namespace kestro
