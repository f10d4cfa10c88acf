#pragma once

#include "platform/display/Sprite.h"

namespace kestro {

// A sprite that lays itself out in a box of its own rather than being scaled
// to it: setting width or height sizes the box, whatever the sprite draws. A
// component sized by percent takes its parent component's box.
class UIComponent : public Sprite {
public:
    UIComponent() = default;

    // The box; a percent-sized component reads its parent's at each call.
    double componentWidth() const;
    double componentHeight() const;
    void setWidth(double width) override;
    void setHeight(double height) override;
    void setSize(double width, double height)
    {
        setWidth(width);
        setHeight(height);
    }

    // Takes 100 % of the parent's box (while the parent is a component).
    bool percentSize() const { return _percentSize; }
    void setPercentSize(bool fill) { _percentSize = fill; }

protected:
    // A colour from the packaged settings; 0 where the setting is missing or not a number.
    static quint32 colourSetting(const char *name);

    double _width = 0;
    double _height = 0;
    bool _percentSize = false;
};

} // namespace kestro
