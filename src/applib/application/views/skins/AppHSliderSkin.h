#pragma once

#include "applib/application/views/UIComponent.h"

#include <memory>

namespace kestro {

class AppHSliderSkinInnerClass0;
class AppHSliderThumbSkin;
class AppHSliderTrackSkin;

// The slider's look: the track, the highlighted segment from the track's left
// end to the thumb's centre, and the thumb, drawn in that order, with a value
// tip made on demand. It is at least 11 high and half transparent when disabled.
class AppHSliderSkin : public UIComponent {
public:
    static constexpr double MIN_HEIGHT = 11;

    AppHSliderSkin();

    AppHSliderTrackSkin *track() const { return _track.get(); }
    AppHSliderTrackSkin *trackHighLight() const { return _trackHighLight.get(); }
    AppHSliderThumbSkin *thumb() const { return _thumb.get(); }
    // The value tip, made on first use.
    AppHSliderSkinInnerClass0 *dataTip(bool make = false);

    // Places the parts for a slider of this size showing the pending value.
    void layout(double width, double height, double pendingValue, double minimum, double maximum);
    // The theme colour the skin hands its segment and thumb when it is made.
    void setThemeColor(quint32 colour);
    void setEnabledLook(bool enabled);

    // The pending value's thumb position in track units, for a slider of that range.
    double thumbRange() const;

private:
    std::shared_ptr<AppHSliderTrackSkin> _track;
    std::shared_ptr<AppHSliderTrackSkin> _trackHighLight;
    std::shared_ptr<AppHSliderThumbSkin> _thumb;
    std::shared_ptr<AppHSliderSkinInnerClass0> _dataTip;
};

} // namespace kestro
