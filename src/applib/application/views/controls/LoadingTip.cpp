/*
 * Shows a spinner to the left of a text, the pair placed around the middle of the component.
 * buildView creates the two children once and can run again to apply a new label, colour or size.
 * The text is formatted first, because the spinner's place depends on its measured width, and the
 * label is then placed from the spinner.
 */
#include "LoadingTip.h"

#include "Spinner.h"
#include "applib/application/views/Fonts.h"
#include "applib/managers/Configuration.h"
#include "applib/utilities/Helper.h"
#include "platform/display/TextField.h"

namespace kestro {

LoadingTip::LoadingTip() : loadingColor(colourSetting("LoadingColor"))
{
    setMouseChildren(false);
}

void LoadingTip::buildView()
{
    const bool first = !_loadingLabel;
    if (first) {
        _loadingLabel = std::make_shared<TextField>();
        _loadingLabel->setMouseEnabled(false);
        addChild(_loadingLabel);
    }
    TextFormat format;
    format.font = Fonts::family();
    format.size = Configuration::applySize(36);
    format.color = loadingColor;
    // Set before the text, because a default format applies to text assigned after it.
    _loadingLabel->setDefaultTextFormat(format);
    _loadingLabel->setText(label);
    _loadingLabel->setWidth(componentWidth());
    _loadingLabel->setHeight(componentHeight());
    // Our labels are laid out at once, so what the toolkit did when the label
    // reported itself created happens here.
    if (label.contains(QLatin1Char('#')))
        updateLabel();

    if (!_spinner) {
        _spinner = std::make_shared<Spinner>();
        addChild(_spinner);
    }
    const double size = Configuration::applySize(40);
    _spinner->setSize(size);
    _spinner->UIComponent::setSize(size, size);
    _spinner->setScaleX(spinnerScale);
    _spinner->setScaleY(spinnerScale);
    // The spinner's size as it shows, scale included: the label must clear the ring.
    const double shown = size * spinnerScale;
    // In a 600 wide tip with a ring shown at 40 and a text of 200, the ring goes to 140 and the
    // label to 205.
    _spinner->setX(componentWidth() / 2 - shown - _loadingLabel->textWidth() / 2 - 20);
    _spinner->setY(componentHeight() / 2 - shown / 2 - 10);
    _spinner->setTickColor(loadingColor);
    _spinner->play();

    _loadingLabel->setX(_spinner->x() + shown + 25);
    _loadingLabel->setY(_spinner->y() + 5);
}

// Makes the part from the first '#' to the end bold and larger, "#12" in "Loading #12", and widens
// the box to give it room. buildView resets the box beforehand, so the extra does not add up.
void LoadingTip::updateLabel()
{
    _loadingLabel->setWidth(_loadingLabel->boxWidth() + 50);
    _loadingLabel->setHeight(_loadingLabel->boxHeight() + 10);
    const QString text = _loadingLabel->text();
    Helper::bolden(*_loadingLabel, text.mid(text.indexOf(QLatin1Char('#'))), true, loadingColor,
                   Configuration::applySize(40));
}

} // namespace kestro
