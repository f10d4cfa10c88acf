#pragma once

#include <functional>
#include <memory>

namespace kestro {

// The device's access rights to its camera and photo library.
class Permissions {
public:
    enum class Kind { Camera, PhotoLibrary };
    using Answer = std::function<void(bool granted)>;

    virtual ~Permissions() = default;
    virtual bool isGranted(Kind kind) const = 0;
    // Asks the user; answers later.
    virtual void request(Kind kind, Answer answer) = 0;

    // The desktop's (everything granted) unless another was installed.
    static Permissions &instance();
    static Permissions &install(std::unique_ptr<Permissions> permissions);
};

} // namespace kestro
