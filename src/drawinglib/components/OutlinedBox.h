#pragma once

#include "Component.h"

namespace kestro {

class Graphics;

// A leaf that paints its box as an outline over a fill: the rectangle and the
// circle, which differ only in the shape they trace inside the box.
class OutlinedBox : public Component {
public:
    // An applied change repaints at once (unless the value is the one the map
    // already held, or the display object is being built).
    void setProperty(const QString &name, const Value &value, bool apply = false) override;
    void draw() override { drawLeaf(); }
    // Repaints from the map; nothing without a display object. A box whose
    // size is not a finite number is drawn as nothing, and the map is left as
    // it is: a stand-in size would change the stored kest behind the user's back.
    void redraw() override;

protected:
    virtual void traceShape(Graphics &g, double width, double height) const = 0;
};

} // namespace kestro
