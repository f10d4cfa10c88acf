#pragma once

#include <QByteArray>

#include <functional>
#include <memory>

namespace kestro {

// The device's photo library with its picture browser. The desktop has none:
// there the editor opens a file dialog instead.
class PhotoLibrary {
public:
    using Done = std::function<void(const QByteArray &bytes)>;
    using Cancelled = std::function<void()>;

    virtual ~PhotoLibrary() = default;
    virtual bool isSupported() const = 0;
    // Answers later with the chosen picture's encoded bytes, or cancelled.
    virtual void browse(Done done, Cancelled cancelled) = 0;

    static PhotoLibrary &instance();
    static PhotoLibrary &install(std::unique_ptr<PhotoLibrary> library);
};

} // namespace kestro
