#pragma once

#include <QString>

#include <memory>

namespace kestro {

// The system clipboard, for putting a text on it (a render's link).
class SystemClipboard {
public:
    virtual ~SystemClipboard() = default;
    virtual void setText(const QString &text) = 0;
    virtual QString text() const = 0;

    // The desktop's (Qt's clipboard) unless another was installed.
    static SystemClipboard &instance();
    static SystemClipboard &install(std::unique_ptr<SystemClipboard> clipboard);
};

} // namespace kestro
