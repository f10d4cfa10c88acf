/*
 * Runs the life of a page: buildView paints the background and hooks taps and keys, the builders
 * make header buttons, and close takes the page away and reports its status. Close and Back
 * buttons both end in onCloseSelect, which turns the status to false first, while the Back and
 * Escape keys go to close directly with the status as it stands. The closing flag lets only the
 * first of these through. Listener tokens are kept so that dispose can unhook everything again.
 */
#include "Form.h"

#include "applib/application/views/controls/AppButton.h"
#include "applib/events/FormEvent.h"
#include "applib/managers/Configuration.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/MouseEvent.h"
#include "platform/input/KeyboardEvent.h"

#include <cmath>

namespace kestro {

Form::Form(Controller *controller)
    : View(controller), backgroundAlpha([] {
          // A setting that yields no finite number makes the background opaque instead of passing
          // NaN to the fill.
          const double a = Configuration::Instance().getProperty(QStringLiteral("FormAlpha")).toNumber();
          return std::isfinite(a) ? a : 1.0;
      }())
{
    setPercentSize(true);
}

Form::~Form()
{
    stopListeningForKeys();
}

void Form::buildView()
{
    drawBackground();
    if (modal)
        _tapToken = addEventListener(QLatin1String(MouseEvent::CLICK), [this](Event &) { onClick(); });
    listenForKeys();
}

void Form::dispose()
{
    View::dispose();
    removeEventListener(_tapToken);
    _tapToken = 0;
    stopListeningForKeys();
    if (_closeButton)
        _closeButton->removeEventListener(_closeSelectToken);
    // Held weakly, so the button may be gone already if neither a header nor the caller kept it.
    if (auto back = _backButton.lock())
        back->removeEventListener(_backSelectToken);
    _closeSelectToken = _backSelectToken = 0;
}

void Form::drawBackground()
{
    graphics().clear();
    graphics().beginFill(0x1A1A1A, backgroundAlpha);
    graphics().drawRect(0, 0, viewWidth(), viewHeight());
    graphics().endFill();
}

void Form::listenForKeys()
{
    // A second subscription would overwrite the token of the first, which could then no longer be
    // cancelled.
    if (_keyToken)
        return;
    _keyToken = KeyRoute::instance().subscribe([this](KeyboardEvent &event) { onKeyDown(event); }, watch());
}

void Form::stopListeningForKeys()
{
    if (_keyToken)
        KeyRoute::instance().unsubscribe(_keyToken);
    _keyToken = 0;
}

void Form::close()
{
    // A second tap on Close or a second Back during the slide would tell the owner twice.
    if (_closing)
        return;
    _closing = true;
    stopListeningForKeys();
    // The parent may hold the last reference; without this one the form could be destroyed in
    // leaveParent, before it has sent its event.
    const std::shared_ptr<DisplayObject> keep = shared_from_this();
    leaveParent();
    dispatchClosed();
}

void Form::leaveParent()
{
    if (DisplayObjectContainer *p = parent()) {
        // A parent view must drop the form from its form stack as well as from the display; a
        // plain container has only the child to remove.
        if (auto *view = dynamic_cast<View *>(static_cast<DisplayObject *>(p)))
            view->removeForm(this);
        else
            p->removeChild(this);
    }
}

void Form::dispatchClosed()
{
    FormEvent event(FormEvent::CLOSED);
    event.status = _status;
    dispatchEvent(event);
}

std::shared_ptr<AppButton> Form::buildButton(const QString &name)
{
    auto button = std::make_shared<AppButton>(nullptr);
    button->setName(name);
    const double size = Configuration::Instance().appButtonHeight();
    // The button is square here, as high as the configured app button; buildCloseButton widens it
    // afterwards.
    button->setSize(size, size);
    button->buildView();
    return button;
}

std::shared_ptr<AppButton> Form::buildHeaderRightButton(const QString &name)
{
    auto button = buildButton(name);
    const double headerHeight = _header ? _header->componentHeight() : barHeight;
    // At the screen's right edge: on a screen narrower than the design the
    // design's edge lies off it, and so would the button.
    const unsigned appWidth = Configuration::Instance().appWidth();
    const double width = appWidth > 0 ? double(appWidth) : double(Configuration::IDEAL_WIDTH);
    // The right edge stays 15 short of the screen's: on a screen 640 wide, a button 80 wide goes
    // to x 545.
    button->setX(width - button->componentWidth() - 15);
    button->setY(headerHeight / 2 - button->componentHeight() / 2);
    if (_header)
        _header->addChild(button);
    return button;
}

std::shared_ptr<AppButton> Form::buildOkButton()
{
    return buildHeaderRightButton(QStringLiteral("Ok"));
}

std::shared_ptr<AppButton> Form::buildCloseButton()
{
    auto button = buildButton(QStringLiteral("Close"));
    const double headerHeight = _header ? _header->componentHeight() : barHeight;
    button->setWidth(125);
    button->setX(0);
    button->setY(headerHeight / 2 - button->componentHeight() / 2);
    _closeSelectToken = button->addEventListener(QLatin1String(DisplayEvent::SELECT), [this](Event &) { onCloseSelect(); });
    if (_header)
        _header->addChild(button);
    _closeButton = button;
    return button;
}

std::shared_ptr<AppButton> Form::buildBackButton(const QString &label)
{
    Q_UNUSED(label);
    auto button = std::make_shared<AppButton>(nullptr);
    button->setName(QStringLiteral("Back"));
    const double headerHeight = _header ? _header->componentHeight() : barHeight;
    // The height leaves 15 of the header free, split evenly by the centring below: a header of 100
    // gives a button of 85 at y 7.5.
    button->setSize(125, headerHeight - 15);
    button->setX(-10);
    button->setY(headerHeight / 2 - button->componentHeight() / 2);
    _backSelectToken = button->addEventListener(QLatin1String(DisplayEvent::SELECT), [this](Event &) { onCloseSelect(); });
    button->buildView();
    if (_header)
        _header->addChild(button);
    _backButton = button;
    return button;
}

void Form::onCloseSelect()
{
    if (_closing)
        return;
    _status = false;
    close();
}

void Form::onKeyDown(KeyboardEvent &event)
{
    if (event.keyCode != Qt::Key_Back && event.keyCode != Qt::Key_Escape)
        return;
    // The press is used up here, so that it neither has its default effect nor reaches listeners
    // further along the key road.
    event.preventDefault();
    event.stopImmediatePropagation();
    close();
}

} // namespace kestro
