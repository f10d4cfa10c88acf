/*
 * Finds the colour and opacity that PropertyAppBarButton draws as its disc, deriving the colour
 * property's name from the opacity one when none is given.
 */
#include "AlphaAppBarButton.h"

namespace kestro {

AlphaAppBarButton::AlphaAppBarButton(const std::shared_ptr<EditorController> &controller, ValuesSource source,
                                     const QString &alphaPropertyName, const QString &colorPropertyName)
    : PropertyAppBarButton(controller, std::move(source)), _alphaPropertyName(alphaPropertyName),
      _colorPropertyName(colorPropertyName.isEmpty() ? colorPropertyFor(alphaPropertyName) : colorPropertyName)
{
}

QString AlphaAppBarButton::colorPropertyFor(const QString &alphaPropertyName)
{
    const qsizetype at = alphaPropertyName.indexOf(QLatin1String("alpha"), 0, Qt::CaseInsensitive);
    // The suffix is added before the lowering, so the string is not empty when name[0] is read:
    // "alpha" gives "Color", then "color".
    QString name = (at < 0 ? QString() : alphaPropertyName.left(at)) + QStringLiteral("Color");
    name[0] = name[0].toLower();
    return name;
}

PropertyAppBarButton::Swatch AlphaAppBarButton::swatch(const Value &values) const
{
    Swatch look;
    if (values.isNullish())
        return look;
    look.ring = true;
    look.colour = readColour(values.get(_colorPropertyName));
    look.alpha = readAlpha(values.get(_alphaPropertyName));
    return look;
}

} // namespace kestro
