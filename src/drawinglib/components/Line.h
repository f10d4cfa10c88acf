#pragma once

#include "Component.h"

namespace kestro {

// A straight line between two end points in its own box. Its width and height
// are the distances between the end points, whatever the map holds.
class Line : public Component {
public:
    Line() = default;
    QString classDisplayName() const override { return QStringLiteral("Line"); }
    Value getProperty(const QString &name) const override;
    double width() const override { return getProperty(QStringLiteral("width")).toNumber(); }
    double height() const override { return getProperty(QStringLiteral("height")).toNumber(); }
    void draw() override { drawLeaf(); }
    void redraw() override { paintBox(); }
};

} // namespace kestro
