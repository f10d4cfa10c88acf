#pragma once

#include "Group.h"

namespace kestro {

// A group whose background is a vertical gradient between two colours.
class GradientGroup : public Group {
public:
    GradientGroup() = default;
    QString classDisplayName() const override { return QStringLiteral("GradientGroup"); }
};

} // namespace kestro
