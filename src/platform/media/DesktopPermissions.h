#pragma once

#include "Permissions.h"

namespace kestro {

// A desktop asks nobody: the user's own files and devices are open to the app.
class DesktopPermissions : public Permissions {
public:
    bool isGranted(Kind) const override { return true; }
    void request(Kind, Answer answer) override
    {
        if (answer)
            answer(true);
    }
};

} // namespace kestro
