#pragma once

namespace kestro {

// A list row's view that may be drawn once into a picture and shown as that
// picture while it is not changing.
class ICacheable {
public:
    virtual ~ICacheable() = default;
    // Whether the view may be shown as its picture now.
    virtual bool canCache() const = 0;
    // Whether the picture must be redrawn now.
    virtual bool refreshCache() const = 0;
    // Told after the picture was redrawn.
    virtual void refreshedCache() = 0;
    virtual void showing() = 0;
    virtual void hiding() = 0;
};

} // namespace kestro
