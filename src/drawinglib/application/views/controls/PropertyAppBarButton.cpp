/*
 * Draws a pill-shaped bar button whose disc shows a property's current look. drawColor does the
 * painting: it asks the source for fresh values, has swatch turn them into ring, colour and alpha,
 * and draws the result over the pill. Building, pressing, selecting and the editor's
 * PROPERTY_CHANGED event all lead to it, so no copy of the values is kept here. The editor is held
 * weakly, and its listener is removed on dispose or destruction.
 */
#include "PropertyAppBarButton.h"

#include "applib/managers/Configuration.h"
#include "drawinglib/application/controllers/EditorController.h"
#include "drawinglib/events/EditorEvent.h"
#include "platform/display/TextField.h"

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {
bool labelShown(const AppButton &button)
{
    return button.tipLabel() && button.tipLabel()->visible() && button.tipLabel()->parent() == &button;
}
} // namespace

PropertyAppBarButton::PropertyAppBarButton(const std::shared_ptr<EditorController> &controller, ValuesSource source)
    : AppButton(controller.get()), _propertyMethod(std::move(source)), _editor(controller)
{
    if (controller)
        _changedToken =
            controller->addEventListener(EditorEvent::PROPERTY_CHANGED, [this](Event &e) { onPropertyChanged(e); });
}

PropertyAppBarButton::~PropertyAppBarButton()
{
    unsubscribe();
}

void PropertyAppBarButton::unsubscribe()
{
    // The listener captures this, so it must be gone before the button is. Zeroing the token lets
    // dispose and the destructor both call this.
    if (const std::shared_ptr<EditorController> editor = _editor.lock(); editor && _changedToken)
        editor->removeEventListener(_changedToken);
    _changedToken = 0;
}

void PropertyAppBarButton::buildView()
{
    AppButton::buildView();
    drawColor();
}

void PropertyAppBarButton::dispose()
{
    AppButton::dispose();
    unsubscribe();
}

void PropertyAppBarButton::showSelectedState(bool pressed)
{
    AppButton::showSelectedState(pressed);
    drawColor(pressed);
}

void PropertyAppBarButton::handleSelect()
{
    AppButton::handleSelect();
    // Redrawn after the base call so that the ring colour follows the selection as that call
    // leaves it.
    drawColor();
}

void PropertyAppBarButton::onPropertyChanged(Event &)
{
    drawColor();
}

QRectF PropertyAppBarButton::circleRect() const
{
    const double w = componentWidth();
    const double h = componentHeight();
    // At 78 by 80 the disc is 30 across at x 24; its top is at y 25, or at 15 when a shown label
    // needs the room below.
    const double c = std::floor(w / 2.6);
    const double centreY = labelShown(*this) ? h / 2 - h / 8 : h / 2;
    return {w / 2 - c / 2, centreY - c / 2, c, c};
}

void PropertyAppBarButton::drawColor(bool pressed)
{
    const double w = componentWidth();
    const double h = componentHeight();
    Graphics &g = graphics();
    g.clear();
    g.lineStyle(borderWidth, borderColor, borderAlpha);
    g.beginFill(backgroundColor, backgroundAlpha);
    g.drawRoundRect(0, 0, w, h, h, h);
    g.endFill();

    const QRectF circle = circleRect();
    if (labelShown(*this))
        tipLabel()->setY(w / 2 - circle.width() / 2 + circle.width() - 7);

    const Value values = _propertyMethod ? _propertyMethod() : Value();
    const Swatch look = swatch(values);
    if (!look.ring)
        return;
    const quint32 ringColour = pressed || selected() ? highlightColor : 0xFFFFFF;
    g.lineStyle(Configuration::Instance().appBorderSize() + 1, ringColour, 1);
    // Without a colour no fill is begun, so the ellipse below is only outlined.
    if (look.colour)
        g.beginFill(*look.colour, look.alpha);
    g.drawEllipse(circle.x(), circle.y(), circle.width(), circle.height());
    if (look.colour)
        g.endFill();
}

std::optional<quint32> PropertyAppBarButton::readColour(const Value &value)
{
    double n = std::numeric_limits<double>::quiet_NaN();
    if (value.isNumber()) {
        n = value.toNumber();
    } else if (value.isString()) {
        const QString text = value.toString().trimmed();
        bool ok = false;
        quint32 parsed = 0;
        if (text.startsWith(QLatin1Char('#')))
            parsed = text.mid(1).toUInt(&ok, 16);
        else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            parsed = text.mid(2).toUInt(&ok, 16);
        else if (!text.isEmpty())
            parsed = text.toUInt(&ok, 10);
        if (ok)
            n = parsed;
    }
    // Unreadable text leaves n as NaN, which gives no colour, as do negative numbers. The
    // remainder below keeps the low 24 bits: "#1FF0000" becomes 0xFF0000.
    if (!std::isfinite(n) || n < 0)
        return std::nullopt;
    return quint32(std::fmod(std::trunc(n), 16777216.0));
}

double PropertyAppBarButton::readAlpha(const Value &value)
{
    // 1.7 gives 1 and -0.2 gives 0; a value of another kind, or one that is not finite, gives 0,
    // which makes the fill invisible.
    const double n = value.isNumber() || value.isString() ? value.toNumber() : std::numeric_limits<double>::quiet_NaN();
    return std::isfinite(n) ? std::clamp(n, 0.0, 1.0) : 0;
}

} // namespace kestro
