#pragma once

#include "Line.h"

namespace kestro {

// A straight line with an arrowhead at its second end point.
class Arrow : public Line {
public:
    Arrow() = default;
    QString classDisplayName() const override { return QStringLiteral("Arrow"); }
};

} // namespace kestro
