#pragma once

#include "applib/application/views/UIComponent.h"

#include <memory>

namespace kestro {

class InitialFadeVScrollBar;

// The list scroller's look: one vertical scroll bar (the one that fades for
// good after the first seconds) at the right edge, and no horizontal one.
class InitialFadeScrollerSkin : public UIComponent {
public:
    InitialFadeScrollerSkin();

    InitialFadeVScrollBar *verticalScrollBar() const { return _verticalScrollBar.get(); }
    // Sizes the skin to the scroller's viewport and stands the bar at its right.
    void layout(double width, double height);

    // While the scroller's highlight is captured as a picture, the skin
    // covers its area in black; the capture's end clears it.
    void beginHighlightCapture();
    void endHighlightCapture();
    bool capturing() const { return _capturing; }

private:
    std::shared_ptr<InitialFadeVScrollBar> _verticalScrollBar;
    bool _capturing = false;
};

} // namespace kestro
