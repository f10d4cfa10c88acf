#pragma once

#include <QByteArray>

#include <functional>
#include <memory>

namespace kestro {

// The device camera for one still picture. A device without one says so, and
// the editor then offers no camera.
class CameraCapture {
public:
    using Done = std::function<void(const QByteArray &bytes)>;
    using Cancelled = std::function<void()>;

    virtual ~CameraCapture() = default;
    virtual bool isSupported() const = 0;
    // Answers later with the picture's encoded bytes, or cancelled.
    virtual void launch(Done done, Cancelled cancelled) = 0;

    // The desktop's (no camera) unless another was installed.
    static CameraCapture &instance();
    static CameraCapture &install(std::unique_ptr<CameraCapture> camera);
};

} // namespace kestro
