/*
 * Lays out the row of shape toggles and turns a tap into a named selection. buildView drops the
 * earlier buttons, has buildButtons fill _buttonGroup, then sizes and centres the bar from the
 * number built. updateButtons keeps the tapped toggle selected and passes its name on through the
 * bar's own name.
 */
#include "CropAppBar.h"

#include "applib/application/views/controls/AppButton.h"
#include "applib/application/views/controls/IconImage.h"
#include "applib/managers/Configuration.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/TextField.h"

namespace kestro {

CropAppBar::CropAppBar(Controller *controller, const QString &maskType) : AppBar(controller), _maskType(maskType) {}

std::shared_ptr<AppButton> CropAppBar::buildCropButton(Controller *controller, const QString &name,
                                                       const QString &label)
{
    const double side = Configuration::Instance().appButtonHeight() + 2;
    auto button = std::make_shared<AppButton>(controller);
    button->setName(name);
    button->helpLabel = label;
    button->selectable = true;
    button->showTips = true;
    button->setSize(side, side);
    button->buildView();
    // The icon stands a little smaller than on the editor's bars, with its
    // label closer beneath it.
    if (IconImage *icon = button->image()) {
        const double iconSide = 0.75 * side;
        icon->setSize(iconSide, iconSide);
        // With a side of 80 the icon is 60 wide at x 10 and y 0 (10 less the lift of 10), and the
        // label starts at y 50.
        icon->setPosition(side / 2 - iconSide / 2, side / 2 - iconSide / 2 - side / 8);
        if (TextField *tip = button->tipLabel())
            tip->setY(icon->y() + iconSide - side / 8);
    }
    return button;
}

void CropAppBar::buildView()
{
    AppBar::buildView();
    disposeButtons();
    _buttonGroup.clear();
    // The height comes before buildButtons, which centres the toggles by componentHeight(); the
    // width comes after it, as it depends on how many were built.
    setHeight(appBarHeight);
    buildButtons();
    const double side = Configuration::Instance().appButtonHeight() + 2;
    setWidth(double(_buttonGroup.size()) * (side + appBarPadding));
    setX((double(Configuration::Instance().nativeAppWidth()) - componentWidth()) / 2);
}

void CropAppBar::buildButtons()
{
    const double side = Configuration::Instance().appButtonHeight() + 2;
    for (int i = 0; i < BUTTON_NAMES.size(); ++i) {
        const QString &type = BUTTON_NAMES[i];
        if (BUTTON_NAMES.contains(_maskType) && type != _maskType)
            continue;
        const double n = double(_buttonGroup.size());
        auto button = buildCropButton(_controller, type, DISPLAY_NAMES[i]);
        // With a side of 50 and a padding of 5, four toggles stand at x 5, 60, 115 and 170; the
        // last ends at 220, the width buildView sets.
        button->setPosition(n * side + appBarPadding * (n + 1), (componentHeight() - side) / 2);
        watchButton(button);
        addChild(button);
        _buttonGroup.push_back(button);
    }
}

void CropAppBar::updateButtons(AppButton *button)
{
    clearBars();
    if (!button)
        return;
    // A tap on the selected toggle turned it off: it stays the one selected.
    clearSelection(button);
    // Set before the event so that a listener can read the new shape from the bar.
    setName(button->name());
    dispatchEvent(QLatin1String(DisplayEvent::SELECT));
}

} // namespace kestro
