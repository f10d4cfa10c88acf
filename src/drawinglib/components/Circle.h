#pragma once

#include "OutlinedBox.h"

namespace kestro {

// An ellipse inscribed in its box, with an outline and a fill. Like the
// rectangle, the sketch tool stretches it and repaints it on every move.
class Circle : public OutlinedBox {
public:
    Circle() = default;
    QString classDisplayName() const override { return QStringLiteral("Circle"); }

protected:
    void traceShape(Graphics &g, double width, double height) const override;
};

} // namespace kestro
