#pragma once

#include <QString>
#include <QTransform>
#include <QVector>

#include <array>
#include <memory>

namespace kestro {

// One recorded drawing command of a Graphics list.
struct GraphicsCommand {
    enum class Op {
        LineStyle,         // a[0] thickness (NaN: no line), a[1] colour, a[2] alpha, a[3] caps, a[4] joints, a[5] miter limit
        BeginFill,         // a[0] colour, a[1] alpha
        BeginGradientFill, // gradient
        EndFill,
        MoveTo,            // a[0] x, a[1] y
        LineTo,            // a[0] x, a[1] y
        CurveTo,           // a[0] control x, a[1] control y, a[2] anchor x, a[3] anchor y
        DrawRect,          // a[0] x, a[1] y, a[2] width, a[3] height
        DrawRoundRect,     // a[0..3] rectangle, a[4] corner ellipse width, a[5] corner ellipse height
        DrawCircle,        // a[0] centre x, a[1] centre y, a[2] radius
        DrawEllipse,       // a[0..3] bounding rectangle
    };

    struct Gradient {
        QVector<quint32> colors;
        QVector<double> alphas;
        QVector<int> ratios;  // 0 to 255
        QTransform matrix;    // from gradient space (-819.2 to 819.2 along x) to the object's units
    };

    Op op;
    std::array<double, 6> a{};
    std::shared_ptr<const Gradient> gradient;

    // The command as text, e.g. "lineTo(30.4,40.6)", numbers in their shortest form.
    QString toString() const;
};

} // namespace kestro
