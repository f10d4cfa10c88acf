#pragma once

#include "applib/application/views/UIComponent.h"

namespace kestro {

// A bar that shows value out of maximum, set by its owner (manual mode),
// drawn by MobileProgressBarSkin in its bar colour.
class ProgressBar : public UIComponent {
public:
    ProgressBar();

    double minimum = 0;
    double maximum = 100;
    QString label;
    quint32 barColor = 0x12af31;

    double value() const { return _value; }
    void setProgress(double value, double total);
    void setSize(double width, double height);
    // The shown fraction, 0..1.
    double fraction() const;

private:
    void draw();
    double _value = 0;
};

} // namespace kestro
