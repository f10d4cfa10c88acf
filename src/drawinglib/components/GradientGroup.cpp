/*
 * Repaints a group's background as a two-colour gradient on its display object, through the
 * redraw() that Group::setProperty calls when an applied change leaves the component marked.
 */
#include "GradientGroup.h"

#include "applib/utilities/Helper.h"
#include "drawinglib/common/PropertyNames.h"
#include "drawinglib/graphics/Container.h"
#include "drawinglib/managers/Components.h"

#include <QtMath>

namespace kestro {

void GradientGroup::redraw()
{
    // Refreshes the remembered display object first, since container() only casts what _component
    // holds; without a Container there, nothing is painted.
    _component = Components::Instance().find(id());
    auto surface = container();
    if (!surface)
        return;
    surface->graphics().clear();
    const double alpha = _properties.get(PropertyNames::BACKGROUND_ALPHA).toNumber();
    // Turned a quarter, the gradient runs from the top edge to the bottom edge.
    Helper::drawGradientBox(*surface, 0, 0, surface->declaredWidth(), surface->declaredHeight(),
                            {_properties.get(PropertyNames::BACKGROUND_COLOR).toUInt(),
                             _properties.get(QStringLiteral("backgroundColor2")).toUInt()},
                            {alpha, alpha}, {0, 255}, M_PI / 2);
}

} // namespace kestro
