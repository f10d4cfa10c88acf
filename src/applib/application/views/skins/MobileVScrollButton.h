#pragma once

#include "applib/application/views/UIComponent.h"

#include <QString>

namespace kestro {

// The look of the list scroll bar's thumb: one filled rectangle in the
// chrome colour, half transparent when disabled. It is never smaller than
// 21 x 21 so a finger can find it.
class MobileVScrollButton : public UIComponent {
public:
    static constexpr double MIN_SIZE = 21;

    MobileVScrollButton();

    // "up", "over", "down" or "disabled".
    const QString &state() const { return _state; }
    void setState(const QString &state);
    quint32 fillColor() const { return _fillColor; }
    void setFillColor(quint32 colour);
    void setWidth(double width) override;
    void setHeight(double height) override;

protected:
    virtual void draw();

    QString _state = QStringLiteral("up");
    quint32 _fillColor = 0x5A5A5A;
};

} // namespace kestro
