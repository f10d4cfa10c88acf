/*
 * Draws a left-pointing arrow joined to a rounded body, with a lower-case label on top, inside a
 * container of its own. buildView lets AppButton build first, hides its picture and adds the
 * container; after that showSelectedState redraws everything in the pressed or normal colours. The
 * label, colours and sizes are plain fields read while drawing, so a change shows at the next
 * drawButton.
 */
#include "BackAppButton.h"

#include "IconImage.h"
#include "applib/application/views/Fonts.h"
#include "applib/managers/Configuration.h"
#include "platform/display/TextField.h"

namespace kestro {

BackAppButton::BackAppButton(Controller *controller)
    : AppButton(controller), borderSize(Configuration::Instance().appBorderSize())
{
    selectable = true;
    borderColor = 0xFFFFFF;
    backgroundColor = themeColor;
    setWidth(125);
}

void BackAppButton::buildView()
{
    // With no container drawButton returns at once, so a showSelectedState call during the base
    // build draws nothing.
    _container.reset();
    AppButton::buildView();
    if (_image)
        _image->setVisible(false);
    _container = std::make_shared<UIComponent>();
    _container->setSize(componentWidth(), componentHeight());
    _container->setMouseEnabled(false);
    _container->setMouseChildren(false);
    addChild(_container);
    drawButton();
}

void BackAppButton::showSelectedState(bool pressed)
{
    drawButton(pressed);
}

void BackAppButton::drawButton(bool pressed)
{
    if (!_container)
        return;
    const double h = componentHeight();
    const double w = componentWidth();
    const quint32 c = pressed ? highlightColor : borderColor;
    // The old label field goes too, so a pointer taken from labelField() is good only until the
    // next drawing.
    _container->removeChildren();
    Graphics &g = _container->graphics();
    g.clear();
    g.lineStyle(borderSize, c, 1);
    g.beginFill(c, 1);
    g.drawRoundRect(14, h / 6, w, 2 * h / 3, 25);
    g.endFill();
    g.beginFill(c, 1);
    g.moveTo(0, h / 2);
    g.lineTo(20, h / 6);
    g.lineTo(30, h / 6);
    g.lineTo(30, 5 * h / 6);
    g.lineTo(20, 5 * h / 6);
    g.lineTo(0, h / 2);
    g.endFill();
    g.lineStyle();
    g.beginFill(c, 1);
    // Covers the seam between arrow and body without an outline, half a border in from top and
    // bottom: with h = 60 and a border of 4 it runs from y = 12 to 48.
    g.drawRect(25, h / 6 + borderSize / 2.0, 10, 2 * h / 3 - borderSize);
    g.endFill();

    _labelField = std::make_shared<TextField>();
    TextFormat format;
    format.font = Fonts::family();
    format.size = labelSize;
    format.bold = true;
    format.align = TextFormat::Align::Center;
    // On the pressed body (the highlight, as green as the theme) a theme-coloured label would vanish.
    format.color = pressed ? labelColor : themeColor;
    _labelField->setDefaultTextFormat(format);
    _labelField->setWidth(w);
    _labelField->setText(label.toLower());
    _labelField->setX(12);
    // The height is measured after the text and its format are set, since it depends on both.
    const double lh = _labelField->textHeight() + 5;
    _labelField->setHeight(lh);
    _labelField->setY(h / 2 - lh / 2 + 2);
    _container->addChild(_labelField);
}

} // namespace kestro
