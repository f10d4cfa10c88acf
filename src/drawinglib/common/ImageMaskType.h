#pragma once

#include <QString>

namespace kestro {

// How a picture is cut: the whole box, the inscribed ellipse, or the closed
// outline through its mask points (straight-sided or free-hand).
class ImageMaskType {
public:
    ImageMaskType() = delete;
    static inline const QString RECTANGLE = QStringLiteral("Rectangle");
    static inline const QString CIRCLE = QStringLiteral("Circle");
    static inline const QString POLYGON = QStringLiteral("Polygon");
    static inline const QString LASSO = QStringLiteral("Lasso");
};

} // namespace kestro
