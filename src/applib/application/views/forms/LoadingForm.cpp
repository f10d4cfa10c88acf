/*
 * Rebuilds a centred box with a running spinner from an empty form each time it is built. It skips
 * the build step of Form, and with it the background, tap and key hooks.
 */
#include "LoadingForm.h"

#include "applib/application/views/controls/Spinner.h"
#include "applib/managers/Configuration.h"
#include "applib/utilities/Helper.h"

namespace kestro {

LoadingForm::LoadingForm(Controller *controller, double formAlpha, quint32 spinnerColor)
    : Form(controller), _formAlpha(formAlpha), _spinnerColor(spinnerColor)
{
}

void LoadingForm::buildView()
{
    Helper::clearContent(*this);
    _container = std::make_shared<UIComponent>();
    _container->setSize(containerWidth, containerHeight);
    _container->setPosition(viewWidth() / 2 - containerWidth / 2, viewHeight() / 2 - containerHeight / 2);
    _container->graphics().beginFill(darkBorderColor, _formAlpha);
    _container->graphics().drawRoundRect(0, 0, containerWidth, containerHeight, 30);
    _container->graphics().endFill();
    addChild(_container);

    _spinner = std::make_shared<Spinner>();
    const double size = Configuration::applySize(60);
    _spinner->setSize(size, size);
    // The two-argument setSize changes only the spinner's box; the ring keeps its size of 30 and
    // scale 2.5 makes it 75 wide. If applySize leaves 60 as it is, 60 * 1.25 is also 75, and the
    // ring starts at 50 in the box of 175.
    _spinner->setPosition(containerWidth / 2 - size * 1.25 / 2, containerHeight / 2 - size * 1.25 / 2);
    _spinner->setScale(2.5);
    _spinner->setTickColor(_spinnerColor);
    _container->addChild(_spinner);
    _spinner->play();
}

} // namespace kestro
