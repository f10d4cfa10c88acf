#pragma once

#include "Component.h"

namespace kestro {

// A straight line between two end points in its own box. Its width and height,
// read through getProperty, are the distances between the end points whatever
// the map holds; the width() and height() accessors read the map's entries.
class Line : public Component {
public:
    Line() = default;
    QString classDisplayName() const override { return QStringLiteral("Line"); }
    Value getProperty(const QString &name) const override;
    void draw() override { drawLeaf(); }
    void redraw() override { paintBox(); }
};

} // namespace kestro
