#pragma once

#include <QString>

namespace kestro {

// What a selection overlay reads of the editor it serves: the canvas's scale,
// so that its frame and handles keep their size on the screen, and whether a
// tap adds to the selection. The editor controller is one.
class IOverlayHost {
public:
    virtual ~IOverlayHost() = default;

    virtual double currentScale() const = 0;
    virtual double initialScale() const = 0;
    virtual QString selectMode() const = 0;
};

} // namespace kestro
