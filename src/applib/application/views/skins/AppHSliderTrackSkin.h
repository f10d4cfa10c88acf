#pragma once

#include "applib/application/views/UIComponent.h"

namespace kestro {

// The look of the slider's track, and of the highlighted segment over it: a
// rounded bar with a darker rim, in one solid fill colour.
class AppHSliderTrackSkin : public UIComponent {
public:
    AppHSliderTrackSkin() = default;

    quint32 fillColor() const { return _fillColor; }
    void setFillColor(quint32 colour);
    void setWidth(double width) override;
    void setHeight(double height) override;
    void draw();

private:
    quint32 _fillColor = 0x4D4D4D;
};

} // namespace kestro
