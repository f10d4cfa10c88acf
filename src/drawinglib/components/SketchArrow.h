#pragma once

#include "Sketch.h"

namespace kestro {

// A free-hand stroke with an arrowhead at its newest point.
class SketchArrow : public Sketch {
public:
    SketchArrow() = default;
    QString classDisplayName() const override { return QStringLiteral("SketchArrow"); }
};

} // namespace kestro
