/*
 * Clips a group with a white rectangle that serves as both child and mask, and strokes a frame
 * around its box.
 */
#include "Container.h"

#include "drawinglib/common/DrawingConstants.h"
#include "platform/display/Shape.h"

#include <cmath>

namespace kestro {

void Container::draw(double w, double h, bool recursive)
{
    // This return also ends the recursion, so containers nested below an unclipped one are not
    // reached.
    if (!clipContent)
        return;
    const double clipW = std::trunc(clampSize(w, "width"));
    const double clipH = std::trunc(clampSize(h, "height"));
    auto clip = std::make_shared<Shape>();
    clip->setName(DrawingConstants::MASK_NAME + name());
    clip->graphics().beginFill(0xFFFFFF, 1);
    clip->graphics().drawRect(0, 0, clipW, clipH);
    clip->graphics().endFill();
    // The old clip is a child as well as the mask; without its removal every draw would leave
    // another rectangle behind.
    if (const std::shared_ptr<DisplayObject> previous = mask())
        if (contains(previous.get()))
            removeChild(previous.get());
    addChild(clip);
    setMask(clip);
    if (!recursive)
        return;
    for (const std::shared_ptr<DisplayObject> &child : children()) {
        if (auto nested = std::dynamic_pointer_cast<Container>(child))
            nested->draw(nested->declaredWidth(), nested->declaredHeight(), true);
    }
}

void Container::drawBounds(double scale)
{
    Q_UNUSED(scale);
    graphics().lineStyle(BOUNDS_SIZE, BOUNDS_COLOR, 0.7);
    graphics().beginFill(0, 0);
    graphics().drawRect(-BOUNDS_SIZE / 2, -BOUNDS_SIZE / 2, declaredWidth() + BOUNDS_SIZE, declaredHeight() + BOUNDS_SIZE);
    graphics().endFill();
}

} // namespace kestro
