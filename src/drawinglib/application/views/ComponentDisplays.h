#pragma once

namespace kestro {

class Component;

// The editor's views draw components of their own (a shape tile's shape, a
// preview's sample) that are no part of the kest: once such a drawing is done
// with, its display objects leave the registry, where the kest's live.
class ComponentDisplays {
public:
    ComponentDisplays() = delete;

    // Drops the registry entries of the component and of everything under it.
    static void release(const Component &component);
};

} // namespace kestro
