#pragma once

#include "Component.h"

namespace kestro {

// A box with an outline and a fill. The sketch tool stretches it between the
// press and the finger and repaints it on every move.
class Rectangle : public Component {
public:
    Rectangle() = default;
    QString classDisplayName() const override { return QStringLiteral("Rectangle"); }

    // An applied change repaints at once (unless the value is the one the map
    // already held, or the display object is being built).
    void setProperty(const QString &name, const Value &value, bool apply = false) override;
    void draw() override { drawLeaf(); }
    // Repaints from the map; nothing without a display object. A box whose
    // size is not a finite number is drawn as nothing at all.
    void redraw() override;
};

} // namespace kestro
