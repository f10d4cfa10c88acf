/*
 * Draws a dark box around its text and fits it again each time the text is set.
 */
#include "AppHSliderSkinInnerClass0.h"

#include "applib/application/views/Fonts.h"
#include "platform/display/TextField.h"

#include <algorithm>

namespace kestro {

AppHSliderSkinInnerClass0::AppHSliderSkinInnerClass0() : _label(std::make_shared<TextField>())
{
    setMouseEnabled(false);
    setMouseChildren(false);
    // At the minimum height of 24 the box ends 10 above the parent's top edge.
    setY(-34);
    TextFormat format;
    format.font = Fonts::family();
    format.size = 16;
    format.color = 0xFFFFFF;
    format.align = TextFormat::Align::Center;
    _label->setDefaultTextFormat(format);
    addChild(_label);
    setText(QString());
}

void AppHSliderSkinInnerClass0::setText(const QString &text)
{
    _label->setText(text);
    // Text 50 wide gets a box of 62, with 6 to spare on each side; text 20 wide gets the minimum
    // of 40.
    const double w = std::max(MIN_WIDTH, _label->textWidth() + 12);
    const double h = std::max(MIN_HEIGHT, _label->textHeight() + 4);
    setSize(w, h);
    _label->setWidth(w);
    _label->setHeight(h);
    _label->setY((h - _label->textHeight()) / 2);
    graphics().clear();
    graphics().beginFill(0x000000, 0.8);
    graphics().drawRect(0, 0, w, h);
    graphics().endFill();
}

} // namespace kestro
