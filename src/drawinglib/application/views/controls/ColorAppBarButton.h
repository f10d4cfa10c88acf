#pragma once

#include "PropertyAppBarButton.h"

#include <QString>

namespace kestro {

// The bar button of a colour property: a disc in the property's colour,
// within a white ring that takes the highlight colour while the button is
// pressed or selected; without values, the ring alone.
class ColorAppBarButton : public PropertyAppBarButton {
public:
    ColorAppBarButton(const std::shared_ptr<EditorController> &controller, ValuesSource source,
                      const QString &propertyName);

    const QString &propertyName() const { return _propertyName; }

protected:
    Swatch swatch(const Value &values) const override;

    QString _propertyName;
};

} // namespace kestro
