#pragma once

#include <QString>

namespace kestro {

// Fixed names of the frame tree's groups and of display objects that the
// player and the editor views look for by name.
class DrawingConstants {
public:
    DrawingConstants() = delete;

    // Clip shapes are named with this prefix; walkers over display children skip them.
    static inline const QString MASK_NAME = QStringLiteral("MASK");
    static inline const QString SHELL_GROUP = QStringLiteral("Shell");
    static inline const QString BASE_GROUP = QStringLiteral("Base");
    static inline const QString CANVAS_GROUP = QStringLiteral("Canvas");
    static inline const QString TEMPLATE_GROUP = QStringLiteral("Template");
    static inline const QString BITMAP_CONTAINER = QStringLiteral("BitmapContainer");
    static inline const QString REDRAW_CONTAINER = QStringLiteral("RedrawContainer");
    static inline const QString TEMPLATE_CONTAINER = QStringLiteral("TemplateContainer");
    static inline const QString TEMPLATE_BITMAP_NAME = QStringLiteral("TemplateBitmap");
};

} // namespace kestro
