#pragma once

#include <QFont>
#include <QString>

namespace kestro {

// The one font family of the app. It is packaged with the app, so that text
// measures and wraps the same on every machine.
class Fonts {
public:
    // Loads the packaged faces into the font database (once; later calls only
    // answer). False when none of them could be loaded.
    static bool load();
    // The family to use everywhere.
    static QString family();
    static QFont font(qreal pixelSize, bool bold = false);
};

} // namespace kestro
