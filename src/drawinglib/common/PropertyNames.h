#pragma once

#include <QString>

namespace kestro {

// The names of the drawing kinds' properties, as they stand in a component's
// property map, in the catalogue and in the stored form of a frame.
class PropertyNames {
public:
    PropertyNames() = delete;

    // Every kind: its id and its box in the parent group.
    static inline const QString ID = QStringLiteral("id");
    static inline const QString NAME = QStringLiteral("name");
    static inline const QString LEFT = QStringLiteral("left");
    static inline const QString TOP = QStringLiteral("top");
    static inline const QString WIDTH = QStringLiteral("width");
    static inline const QString HEIGHT = QStringLiteral("height");
    static inline const QString ANGLE = QStringLiteral("angle");
    static inline const QString VISIBLE = QStringLiteral("visible");
    // The 0.5-rounded geometry the repaint test and the stored form keep.
    static inline const QString RAW_LEFT = QStringLiteral("rawLeft");
    static inline const QString RAW_TOP = QStringLiteral("rawTop");
    static inline const QString RAW_WIDTH = QStringLiteral("rawWidth");
    static inline const QString RAW_HEIGHT = QStringLiteral("rawHeight");
    static inline const QString RAW_ANGLE = QStringLiteral("rawAngle");

    // Groups: their children, the fill behind them, whether they cut their
    // children off at their box and scale them with their own size.
    static inline const QString CHILDREN = QStringLiteral("children");
    static inline const QString GROUP_BACKGROUND_COLOR = QStringLiteral("groupBackgroundColor");
    static inline const QString GROUP_BACKGROUND_ALPHA = QStringLiteral("groupBackgroundAlpha");
    static inline const QString CLIP = QStringLiteral("clip");
    static inline const QString RESIZE_CHILDREN = QStringLiteral("resizeChildren");

    // Premade shapes: the shape they are made from and the component of the
    // shape a property belongs to.
    static inline const QString SHAPE_NAME = QStringLiteral("shapeName");
    static inline const QString COMPONENT_ID = QStringLiteral("componentID");

    // Strokes, lines and arrows.
    static inline const QString POINTS = QStringLiteral("points");
    static inline const QString X1 = QStringLiteral("x1");
    static inline const QString Y1 = QStringLiteral("y1");
    static inline const QString X2 = QStringLiteral("x2");
    static inline const QString Y2 = QStringLiteral("y2");
    static inline const QString THICKNESS = QStringLiteral("thickness");
    static inline const QString COLOR = QStringLiteral("color");
    static inline const QString ALPHA = QStringLiteral("alpha");
    static inline const QString SHADOW = QStringLiteral("shadow");

    // Boxes and fills.
    static inline const QString BACKGROUND_COLOR = QStringLiteral("backgroundColor");
    static inline const QString BACKGROUND_ALPHA = QStringLiteral("backgroundAlpha");
    static inline const QString FILL_ALPHA = QStringLiteral("fillAlpha");

    // Text.
    static inline const QString TEXT = QStringLiteral("text");
    static inline const QString SIZE = QStringLiteral("size");
    static inline const QString FAMILY = QStringLiteral("family");
    static inline const QString ALIGN = QStringLiteral("align");
    static inline const QString BOLD = QStringLiteral("bold");

    // Pictures.
    static inline const QString SOURCE = QStringLiteral("source");
    static inline const QString STRETCH = QStringLiteral("stretch");
    static inline const QString MASK_TYPE = QStringLiteral("maskType");
    static inline const QString MASK_POINTS = QStringLiteral("maskPoints");
};

} // namespace kestro
