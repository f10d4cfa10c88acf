#pragma once

#include "Component.h"

namespace kestro {

// An ellipse inscribed in its box, with an outline and a fill. Like the
// rectangle, the sketch tool stretches it and repaints it on every move.
class Circle : public Component {
public:
    Circle() = default;
    QString classDisplayName() const override { return QStringLiteral("Circle"); }

    // An applied change repaints at once (unless the value is the one the map
    // already held, or the display object is being built).
    void setProperty(const QString &name, const Value &value, bool apply = false) override;
    void draw() override { drawLeaf(); }
    // Repaints from the map; nothing without a display object. An ellipse
    // whose size is not a finite number is drawn as nothing, and the map is
    // left as it is.
    void redraw() override;
};

} // namespace kestro
