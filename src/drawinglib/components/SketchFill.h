#pragma once

#include "Sketch.h"

namespace kestro {

// A free-hand stroke whose outline is also filled (even-odd).
class SketchFill : public Sketch {
public:
    SketchFill() = default;
    QString classDisplayName() const override { return QStringLiteral("SketchFill"); }
};

} // namespace kestro
