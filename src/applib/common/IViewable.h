#pragma once

namespace kestro {

// Something that builds its own children once the toolkit reports it created.
class IViewable {
public:
    virtual ~IViewable() = default;
    virtual void buildView() = 0;
};

} // namespace kestro
