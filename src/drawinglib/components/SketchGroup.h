#pragma once

#include "Group.h"

namespace kestro {

// The group the sketch tool makes to hold its strokes; no behaviour beyond Group's.
class SketchGroup : public Group {
public:
    SketchGroup() = default;
    QString classDisplayName() const override { return QStringLiteral("SketchGroup"); }
};

} // namespace kestro
