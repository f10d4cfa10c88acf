#pragma once

#include <QString>

namespace kestro {

// How a run of text is drawn. Sizes are pixels in the field's units.
struct TextFormat {
    enum class Align { Left, Center, Right, Justify };

    QString font = QStringLiteral("DejaVu Sans");
    double size = 12;
    quint32 color = 0x000000;
    bool bold = false;
    bool italic = false;
    Align align = Align::Left;
    // Extra space between lines, in pixels.
    double leading = 0;
};

} // namespace kestro
