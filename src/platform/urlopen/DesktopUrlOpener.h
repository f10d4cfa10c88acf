#pragma once

#include "UrlOpener.h"

#include <QString>

namespace kestro {

// The desktop: the system's URL handler opens addresses; a scheme can be
// opened when it is a web or mail scheme or a handler is registered for it.
class DesktopUrlOpener : public UrlOpener {
public:
    bool open(const QUrl &url) override;
    bool canOpen(const QUrl &url) override;

    // A scheme fit to be asked about: letters, digits, "+", "-", "." after a letter.
    static bool isPlainScheme(const QString &scheme);

private:
    static bool hasRegisteredHandler(const QString &scheme);
};

} // namespace kestro
