#pragma once

#include "PhotoLibrary.h"

namespace kestro {

// The desktop has no photo library of its own.
class DesktopPhotoLibrary : public PhotoLibrary {
public:
    bool isSupported() const override { return false; }
    void browse(Done, Cancelled cancelled) override
    {
        if (cancelled)
            cancelled();
    }
};

} // namespace kestro
