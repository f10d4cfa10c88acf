#pragma once

#include <QUrl>

#include <memory>

namespace kestro {

// Opening an address in another app or the browser, and the check whether
// any app answers an address's scheme.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    virtual bool open(const QUrl &url) = 0;
    virtual bool canOpen(const QUrl &url) = 0;

    // The desktop opener unless a test installed another.
    static UrlOpener &instance();
    static UrlOpener &install(std::unique_ptr<UrlOpener> opener);
};

} // namespace kestro
