/*
 * Keeps the scroll bar along the right edge and paints its own area black while a capture runs.
 * The capturing flag stays set from begin to end, so a layout in between paints the black again at
 * the new size.
 */
#include "InitialFadeScrollerSkin.h"

#include "InitialFadeVScrollBar.h"

namespace kestro {

InitialFadeScrollerSkin::InitialFadeScrollerSkin() : _verticalScrollBar(std::make_shared<InitialFadeVScrollBar>())
{
    setMouseEnabled(false);
    setMouseChildren(false);
    addChild(_verticalScrollBar);
}

void InitialFadeScrollerSkin::layout(double width, double height)
{
    setSize(width, height);
    _verticalScrollBar->setX(width - _verticalScrollBar->componentWidth());
    _verticalScrollBar->setY(0);
    _verticalScrollBar->setHeight(height);
    // Must follow setSize, because the rectangle is taken from the component's size.
    if (_capturing)
        beginHighlightCapture();
}

void InitialFadeScrollerSkin::beginHighlightCapture()
{
    _capturing = true;
    graphics().clear();
    graphics().beginFill(0x000000, 1);
    graphics().drawRect(0, 0, componentWidth(), componentHeight());
    graphics().endFill();
}

void InitialFadeScrollerSkin::endHighlightCapture()
{
    _capturing = false;
    graphics().clear();
}

} // namespace kestro
