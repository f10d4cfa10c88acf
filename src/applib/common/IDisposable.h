#pragma once

namespace kestro {

// Something that holds listeners, children or timers and lets them go on request.
class IDisposable {
public:
    virtual ~IDisposable() = default;
    virtual void dispose() = 0;
};

} // namespace kestro
