#pragma once

#include <memory>

namespace kestro {

class DisplayObjectContainer;

// The application object as the controllers see it: the container that holds
// the root view, and the one who builds the controller tree again after a
// sign-out. The entry object implements it; tests give a small fake.
class IApplicationContainer {
public:
    virtual ~IApplicationContainer() = default;
    // Where the root controller puts its view.
    virtual DisplayObjectContainer &applicationDisplay() = 0;
    // Builds, or rebuilds, the controller tree.
    virtual void beginCreation() = 0;
};

} // namespace kestro
