/*
 * Supplies PropertyAppBarButton with the ring and the fill to draw for one colour property.
 */
#include "ColorAppBarButton.h"

namespace kestro {

ColorAppBarButton::ColorAppBarButton(const std::shared_ptr<EditorController> &controller, ValuesSource source,
                                     const QString &propertyName)
    : PropertyAppBarButton(controller, std::move(source)), _propertyName(propertyName)
{
}

PropertyAppBarButton::Swatch ColorAppBarButton::swatch(const Value &values) const
{
    Swatch look;
    look.ring = true;
    // A value that readColour cannot read also leaves the ring alone, as no fill is returned.
    if (!values.isNullish())
        look.colour = readColour(values.get(_propertyName));
    return look;
}

} // namespace kestro
