#include "MatrixTransformer.h"

#include <QPointF>

namespace kestro {

void MatrixTransformer::rotateAroundExternalPoint(QTransform &matrix, double x, double y, double degrees)
{
    // QTransform composes left to right: matrix * T applies matrix first, so
    // each step acts in the parent's coordinates, after what is already there.
    QTransform rotation;
    rotation.rotate(degrees);
    matrix = matrix * QTransform::fromTranslate(-x, -y) * rotation * QTransform::fromTranslate(x, y);
}

void MatrixTransformer::rotateAroundInternalPoint(QTransform &matrix, double x, double y, double degrees)
{
    const QPointF inParent = matrix.map(QPointF(x, y));
    rotateAroundExternalPoint(matrix, inParent.x(), inParent.y(), degrees);
}

} // namespace kestro
