#pragma once

#include "PropertyAppBarButton.h"

#include <QString>

namespace kestro {

// The bar button of an opacity property: a disc in a colour property's colour
// at the opacity property's value, within the ring; without values, only the
// pill. The colour property, when not given, is named after the opacity one:
// "groupBackgroundAlpha" gives "groupBackgroundColor" and "alpha" gives "color".
class AlphaAppBarButton : public PropertyAppBarButton {
public:
    AlphaAppBarButton(const std::shared_ptr<EditorController> &controller, ValuesSource source,
                      const QString &alphaPropertyName,
                      const QString &colorPropertyName = QString());

    const QString &alphaPropertyName() const { return _alphaPropertyName; }
    const QString &colorPropertyName() const { return _colorPropertyName; }

    // The part before the first "alpha" (in any case) followed by "Color",
    // its first letter in lower case; "color" for a name without "alpha".
    static QString colorPropertyFor(const QString &alphaPropertyName);

protected:
    Swatch swatch(const Value &values) const override;

    QString _alphaPropertyName;
    QString _colorPropertyName;
};

} // namespace kestro
