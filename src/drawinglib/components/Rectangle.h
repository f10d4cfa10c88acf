#pragma once

#include "OutlinedBox.h"

namespace kestro {

// A box with an outline and a fill. The sketch tool stretches it between the
// press and the finger and repaints it on every move.
class Rectangle : public OutlinedBox {
public:
    Rectangle() = default;
    QString classDisplayName() const override { return QStringLiteral("Rectangle"); }

protected:
    void traceShape(Graphics &g, double width, double height) const override;
};

} // namespace kestro
