#pragma once

#include "MobileVScrollButton.h"

namespace kestro {

// The look of the list scroll bar's track: nothing at all, so only the thumb shows.
class MobileBlankVScrollButton : public MobileVScrollButton {
public:
    MobileBlankVScrollButton() { draw(); }

protected:
    void draw() override
    {
        graphics().clear();
        setAlpha(_state == QLatin1String("disabled") ? 0.5 : 1);
    }
};

} // namespace kestro
