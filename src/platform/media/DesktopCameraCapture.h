#pragma once

#include "CameraCapture.h"

namespace kestro {

// The desktop build offers no camera capture.
class DesktopCameraCapture : public CameraCapture {
public:
    bool isSupported() const override { return false; }
    void launch(Done, Cancelled cancelled) override
    {
        if (cancelled)
            cancelled();
    }
};

} // namespace kestro
