/*
 * Supplies the shadow and the arrowhead put on drawing objects. Shadow settings are read from the
 * configuration at each call, so a filter already set keeps its angle until applyShadow() runs
 * again. The head is drawn on a child layer that surfaceWithHead() creates and headLayer() finds
 * again through a weak pointer kept by the caller.
 */
#include "StrokeDecoration.h"

#include "applib/managers/Configuration.h"
#include "applib/utilities/Helper.h"
#include "Graphic.h"
#include "platform/display/DisplayObject.h"

#include <cmath>

namespace kestro {

namespace {
double setting(const char *name, double fallback)
{
    const Value v = Configuration::Instance().getProperty(QString::fromLatin1(name));
    // The fallback is taken before the conversion, so a missing setting does not depend on what
    // toNumber() makes of null.
    if (v.isNullish())
        return fallback;
    const double n = v.toNumber();
    return std::isfinite(n) ? n : fallback;
}
} // namespace

double StrokeDecoration::shadowSize()
{
    return setting("ShadowSize", DEFAULT_SHADOW_SIZE);
}

double StrokeDecoration::shadowAngle()
{
    return setting("ShadowAngle", DEFAULT_SHADOW_ANGLE);
}

DropShadowFilter StrokeDecoration::dropShadow(double distance)
{
    DropShadowFilter filter;
    filter.distance = distance;
    filter.angle = shadowAngle();
    filter.blur = SHADOW_BLUR;
    filter.color = SHADOW_COLOR;
    filter.alpha = SHADOW_ALPHA;
    return filter;
}

void StrokeDecoration::applyShadow(DisplayObject &object, bool on, double distance)
{
    if (on)
        object.setDropShadow(dropShadow(distance));
    else
        object.setDropShadow(std::nullopt);
}

void StrokeDecoration::drawArrowhead(Graphic &layer, double x, double y, double directionDegrees, quint32 color,
                                     double alpha, double size, double layerSize)
{
    layer.setPosition(x, y);
    layer.setWidth(layerSize);
    layer.setHeight(layerSize);
    // The unturned head points toward negative y; a quarter turn more aligns it with the stroke.
    Helper::drawArrow(layer, x, y, color, alpha, size, directionDegrees + 90);
}

std::shared_ptr<Graphic> StrokeDecoration::surfaceWithHead(std::weak_ptr<Graphic> &head)
{
    auto surface = std::make_shared<Graphic>();
    auto layer = std::make_shared<Graphic>();
    surface->addChildAt(layer, 0);
    head = layer;
    return surface;
}

Graphic *StrokeDecoration::headLayer(Graphic *surface, std::weak_ptr<Graphic> &head)
{
    if (!surface)
        return nullptr;
    // The parent test matters after the surface was replaced: the old layer may still be alive,
    // but its parent is then another surface.
    if (auto layer = head.lock(); layer && layer->parent() == surface)
        return layer.get();
    if (surface->numChildren() == 0)
        return nullptr;
    auto *first = dynamic_cast<Graphic *>(surface->getChildAt(0));
    // The found layer is remembered for the next call. A first child that is no Graphic gives null
    // and leaves head as it was.
    if (first)
        head = std::static_pointer_cast<Graphic>(first->shared_from_this());
    return first;
}

} // namespace kestro
