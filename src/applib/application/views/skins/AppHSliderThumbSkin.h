#pragma once

#include "applib/application/views/UIComponent.h"

namespace kestro {

// The slider's thumb: a filled disc with an outline, alike in every state.
class AppHSliderThumbSkin : public UIComponent {
public:
    AppHSliderThumbSkin() = default;

    quint32 fillColor() const { return _fillColor; }
    void setFillColor(quint32 colour);
    quint32 lineColor() const { return _lineColor; }
    void setLineColor(quint32 colour);
    void setWidth(double width) override;
    void setHeight(double height) override;
    void draw();

private:
    quint32 _fillColor = 0xFFFFFF;
    quint32 _lineColor = 0x12AF31;
};

} // namespace kestro
