#include "Arrow.h"

#include "applib/utilities/Helper.h"
#include "drawinglib/graphics/Graphic.h"
#include "drawinglib/graphics/StrokeDecoration.h"

#include <QtMath>

#include <cmath>

namespace kestro {

Arrow::Arrow() : SHADOW_SIZE(StrokeDecoration::shadowSize()) {}

std::shared_ptr<Graphic> Arrow::buildSurface()
{
    auto surface = std::make_shared<Graphic>();
    auto head = std::make_shared<Graphic>();
    surface->addChild(head);
    _arrow = head;
    return surface;
}

Graphic *Arrow::headLayer()
{
    Graphic *graphic = surface();
    if (!graphic)
        return nullptr;
    // The layer built with another surface (one since replaced) is not this one's.
    if (auto head = _arrow.lock(); head && head->parent() == graphic)
        return head.get();
    if (graphic->numChildren() == 0)
        return nullptr;
    auto *child = dynamic_cast<Graphic *>(graphic->getChildAt(0));
    if (child)
        _arrow = std::static_pointer_cast<Graphic>(child->shared_from_this());
    return child;
}

void Arrow::redraw()
{
    Line::redraw();
    Graphic *graphic = surface();
    if (!graphic)
        return;
    const double t = getProperty(QStringLiteral("thickness")).toNumber();
    const double x1 = getProperty(QStringLiteral("x1")).toNumber();
    const double y1 = getProperty(QStringLiteral("y1")).toNumber();
    const double x2 = getProperty(QStringLiteral("x2")).toNumber();
    const double y2 = getProperty(QStringLiteral("y2")).toNumber();
    if (Graphic *layer = headLayer()) {
        const double dx = x2 - x1;
        const double dy = y2 - y1;
        if (std::abs(dx) > HEAD_REACH || std::abs(dy) > HEAD_REACH)
            StrokeDecoration::drawArrowhead(*layer, x2, y2, qRadiansToDegrees(std::atan2(dy, dx)),
                                            getProperty(QStringLiteral("color")).toUInt(),
                                            getProperty(QStringLiteral("alpha")).toNumber(), Value(t + 5).toUInt(), t);
        else
            layer->setPosition(x2, y2);
    }
    StrokeDecoration::applyShadow(*graphic, Helper::toBoolean(getProperty(QStringLiteral("shadow"))), SHADOW_SIZE);
}

} // namespace kestro
