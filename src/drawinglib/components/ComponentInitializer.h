#pragma once

namespace kestro {

// Makes sure every kind, also those that only the factory creates, is in the
// factory's table before the catalogue is read.
class ComponentInitializer {
public:
    ComponentInitializer();
};

} // namespace kestro
