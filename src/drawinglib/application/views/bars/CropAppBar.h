#pragma once

#include "applib/application/views/bars/AppBar.h"

#include <QString>
#include <QStringList>

namespace kestro {

// The crop form's tool bar: one toggle per mask shape (or only the imposed
// one; an imposed name that is no mask shape imposes nothing), centred on
// the screen. A tap keeps exactly one button selected, makes
// the chosen shape the bar's name and sends "select" on the bar.
class CropAppBar : public AppBar {
public:
    static inline const QStringList BUTTON_NAMES{QStringLiteral("Rectangle"), QStringLiteral("Circle"),
                                                 QStringLiteral("Polygon"), QStringLiteral("Lasso")};
    static inline const QStringList DISPLAY_NAMES{QStringLiteral("Rect"), QStringLiteral("Circle"),
                                                  QStringLiteral("Poly"), QStringLiteral("Lasso")};

    explicit CropAppBar(Controller *controller, const QString &maskType = QString());

    void buildView() override;
    void updateButtons(AppButton *button = nullptr) override;

    const QString &maskType() const { return _maskType; }

    // A toggle in the crop form's look: the app button side plus 2, its icon
    // at three quarters of it and its label beneath.
    static std::shared_ptr<AppButton> buildCropButton(Controller *controller, const QString &name,
                                                      const QString &label);

protected:
    virtual void buildButtons();

    QString _maskType;
};

} // namespace kestro
