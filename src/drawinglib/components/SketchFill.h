#pragma once

#include "Sketch.h"

namespace kestro {

// A free-hand stroke whose enclosed area is filled in the stroke's colour at
// `fillAlpha`, by the even-odd rule. While drawn live it shows only its
// outline; the fill comes with the next full repaint.
class SketchFill : public Sketch {
public:
    // The preview sample: a closed, lumpy, roughly round blob of 356 points,
    // x from 1 to 265.6 and y from 1 to 254.45.
    static const std::vector<double> &fillSample();

    SketchFill() = default;
    QString classDisplayName() const override { return QStringLiteral("SketchFill"); }

protected:
    void beginStroke(Graphic &graphic) override;
    void endStroke(Graphic &graphic) override;
    const std::vector<double> &sample() const override { return fillSample(); }
};

} // namespace kestro
