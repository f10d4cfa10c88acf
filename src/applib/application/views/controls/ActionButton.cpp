/*
 * Draws a labelled button and turns a press and release on it into a select event. buildView lays
 * out the label and icon, settles the size and adds the press listeners; drawButton then repaints
 * the outline, text colour and icon in place for each change of look. The release listener exists
 * only from a press until the release or until the pointer leaves. The selected flag decides
 * whether the highlight stays when the delayed redraw runs.
 */
#include "ActionButton.h"

#include "applib/application/views/Fonts.h"
#include "applib/managers/Assets.h"
#include "applib/managers/Configuration.h"
#include "applib/utilities/Helper.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/TextField.h"

namespace kestro {

ActionButton::ActionButton(std::optional<quint32> background, std::optional<quint32> border,
                           std::optional<quint32> text, std::optional<double> bgAlpha, std::optional<double> bdAlpha,
                           std::optional<quint32> highlightFill)
    : borderSize(Configuration::Instance().appBorderSize()), themeColor(colourSetting("ThemeColor")),
      borderColor(colourSetting("LightBorderColor")), textColor(colourSetting("DarkBorderColor")),
      highlightColor(colourSetting("HighlightColor")), highlightBorderColor(colourSetting("HighlightColor")),
      highlightTextColor(colourSetting("HighlightColor"))
{
    if (background && *background)
        backgroundColor = *background;
    if (border && *border)
        borderColor = *border;
    if (text && *text)
        textColor = *text;
    if (bgAlpha)
        backgroundAlpha = *bgAlpha;
    if (bdAlpha)
        borderAlpha = *bdAlpha;
    // Resolved after the background override, so a missing highlight fill follows the final
    // background: passing only 0x202020 as background makes both fills 0x202020. Unlike the
    // colours above, a given 0 is kept here.
    highlightFillColor = highlightFill ? *highlightFill : backgroundColor;
    // The target test keeps the removal of a child, as when buildView clears the content, from
    // disposing the button.
    _removeToken = addEventListener(QLatin1String(DisplayEvent::REMOVED), [this](Event &event) {
        if (event.target() == this)
            dispose();
    });
}

ActionButton::~ActionButton() = default;

void ActionButton::buildView()
{
    Helper::clearContent(*this);
    _iconImage.reset();
    _label = std::make_shared<TextField>();
    TextFormat format;
    format.font = Fonts::family();
    format.size = fontSize;
    format.bold = true;
    format.align = TextFormat::Align::Center;
    format.color = textColor;
    _label->setDefaultTextFormat(format);
    _label->setText(label);
    _label->setMouseEnabled(false);

    if (!iconName.isEmpty()) {
        const double side = Configuration::Instance().appButtonHeight() / 4.0;
        _iconImage = std::make_shared<Bitmap>(QImage(), true);
        _iconImage->setX(borderSize + 4.0 * offsetSize);
        _iconImage->setBitmapData(Assets::Instance().image(iconName + QStringLiteral("Icon"), QSize(int(side), int(side))));
        addChild(_iconImage);
    }
    // A width of 0 or less means fit to the text. With borderSize 2, offsetSize 3 and an icon 20
    // wide, the icon sits at 14 and the label at 5 + 14 + 20 = 39; a label box 105 wide then gives
    // _width 39 + 105 + 4 - 5 = 143. The result is stored, so a later build takes the fixed-width
    // branch.
    if (_width <= 0) {
        _label->setWidth(_label->textWidth() + 5);
        double x = borderSize + offsetSize;
        if (_iconImage)
            x += _iconImage->x() + _iconImage->width();
        _label->setX(x);
        _width = _label->x() + _label->boxWidth() + 2.0 * borderSize - 5;
    } else {
        _label->setWidth(_width);
        _label->setX(0);
    }
    addChild(_label);
    _label->setHeight(_label->textHeight() + 5);
    if (_height <= 0)
        _height = _label->boxHeight() + 3;
    _label->setY(_height / 2 - _label->boxHeight() / 2 + borderSize);
    if (_iconImage)
        _iconImage->setY(_height / 2 - _iconImage->height() / 2 + borderSize);
    _built = true;
    // Needs the size settled above, and picks up a select() made before the build, which only set
    // the flag.
    drawButton(selected);
    // Dropping the old listeners first keeps a rebuild from handling each press twice, and leaves
    // a disabled button without press handling.
    removeEventListener(_downToken);
    removeEventListener(_outToken);
    _downToken = _outToken = 0;
    if (!disabled) {
        _downToken = addEventListener(QLatin1String(MouseEvent::MOUSE_DOWN), [this](Event &) { onPress(); });
        _outToken = addEventListener(QLatin1String(MouseEvent::ROLL_OUT), [this](Event &) { onLeave(); });
    }
}

void ActionButton::drawButton(bool highlight)
{
    _highlighted = highlight;
    // The field itself becomes 0, so an owner that enables the button again has to set the opacity
    // too.
    if (disabled)
        backgroundAlpha = 0;
    const quint32 textC = highlight ? highlightTextColor : textColor;
    const quint32 lineC = highlight ? highlightBorderColor : borderColor;
    const quint32 fillC = highlight ? highlightFillColor : backgroundColor;
    const double fillA = highlight ? double(highlightFillAlpha) : backgroundAlpha;
    if (_label) {
        TextFormat format = _label->defaultTextFormat();
        if (format.color != textC) {
            format.color = textC;
            _label->setDefaultTextFormat(format);
        }
    }
    if (_iconImage && !iconName.isEmpty()) {
        const QString stem = highlight ? (iconSelectedName.isEmpty() ? iconName + QStringLiteral("Selected") : iconSelectedName)
                                       : iconName;
        const int side = int(Configuration::Instance().appButtonHeight() / 4.0);
        _iconImage->setBitmapData(Assets::Instance().image(stem + QStringLiteral("Icon"), QSize(side, side)));
    }
    Graphics &g = graphics();
    g.clear();
    g.lineStyle(borderSize, lineC, borderAlpha);
    g.beginFill(fillC, fillA);
    g.drawRoundRect(borderSize - 1.0, borderSize - 1.0, _width, _height, radius);
    g.endFill();
    if (showShadow) {
        // The strokes get narrower and lie over each other, so their 0.2 opacities build up
        // towards the middle of the line. A border setting of 5 gives base 11 and widths 7, 5, 3
        // and 1.
        const double base = 2.0 * Configuration::Instance().appBorderSize() + 1;
        const double thickness[] = {base - 4, base - 6, base - 8, base - 10};
        const double corners[] = {double(radius), double(radius), 30, double(radius)};
        for (int i = 0; i < 4; ++i) {
            g.lineStyle(thickness[i], themeColor, 0.2);
            // The 4.0 and 1.0 keep the subtraction in double: borderSize is unsigned, so 2 - 4u
            // would wrap instead of giving -2.
            g.drawRoundRect(borderSize - 4.0, borderSize - 1.0, _width + 6, _height + 3, corners[i]);
        }
    }
}

void ActionButton::select()
{
    selected = true;
    if (_built)
        drawButton(true);
}

void ActionButton::deselect()
{
    selected = false;
    if (_built)
        drawButton(false);
}

void ActionButton::onPress()
{
    drawButton(true);
    if (!_upToken)
        _upToken = addEventListener(QLatin1String(MouseEvent::MOUSE_UP), [this](Event &) { onRelease(); });
}

// The listener goes before the event is sent, so one press sends select once.
void ActionButton::onRelease()
{
    removeEventListener(_upToken);
    _upToken = 0;
    dispatchEvent(QLatin1String(DisplayEvent::SELECT));
    scheduleNormalLook();
}

void ActionButton::onLeave()
{
    removeEventListener(_upToken);
    _upToken = 0;
    scheduleNormalLook();
}

// Reads selected when the delay ends, not when it starts: an owner that calls select() in its
// select handler keeps the highlight. The button's watch goes along because the lambda holds a
// bare this.
void ActionButton::scheduleNormalLook()
{
    Helper::sleep(
        HIGHLIGHT_MS,
        [this] {
            if (!selected)
                drawButton(false);
        },
        watch());
}

void ActionButton::dispose()
{
    removeEventListener(_removeToken);
    removeEventListener(_downToken);
    removeEventListener(_upToken);
    removeEventListener(_outToken);
    _removeToken = _downToken = _upToken = _outToken = 0;
}

} // namespace kestro
