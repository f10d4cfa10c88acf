#pragma once

#include <QTransform>

namespace kestro {

// Rotations of a 2D transform about a point, changing the transform in place.
// Positive degrees turn clockwise on the y-down display.
class MatrixTransformer {
public:
    MatrixTransformer() = delete;

    // Translate by (-x, -y), rotate, translate back by (x, y), each applied
    // after what the matrix already does.
    static void rotateAroundExternalPoint(QTransform &matrix, double x, double y, double degrees);
    // (x, y) in the object's own coordinates: mapped through the matrix to the
    // parent's, then rotated about there.
    static void rotateAroundInternalPoint(QTransform &matrix, double x, double y, double degrees);
};

} // namespace kestro
