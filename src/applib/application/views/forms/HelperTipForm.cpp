/*
 * Lays out a message box once, in buildView, and then lets timers and taps take it away. The delay
 * ends in a fade and removal from the display, while a tap or the dismiss button only hides the
 * box and its button and leaves the form itself in place. buildView does not call the one in Form,
 * so a tip listens neither for the Back key nor for clicks on itself. The form must be on its
 * parent before it is built, since its size and the stage are read from there.
 */
#include "HelperTipForm.h"

#include "applib/application/views/Fonts.h"
#include "applib/application/views/controls/ActionButton.h"
#include "applib/events/FormEvent.h"
#include "applib/managers/Configuration.h"
#include "applib/utilities/Helper.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"

namespace kestro {

HelperTipForm::HelperTipForm(Controller *controller, const QString &label, bool modal, int delay)
    : Form(controller), _label(label), _delay(delay), _modal(modal)
{
    animate = false;
}

void HelperTipForm::dispose()
{
    Form::dispose();
    stopTapWatch();
    Helper::cancel(_hideTimer);
    _hideTimer = 0;
}

void HelperTipForm::stopTapWatch()
{
    // The stage is held weakly because it may be gone before the tip. Resetting both members makes
    // a second call harmless, which happens when a tap is followed by dispose.
    if (auto s = _stage.lock())
        s->removeEventListener(_tapToken);
    _tapToken = 0;
    _stage.reset();
}

void HelperTipForm::buildView()
{
    Configuration &config = Configuration::Instance();
    const double appWidth = config.appWidth();
    double parentWidth = appWidth, parentHeight = 0;
    // Without a component as parent, the width falls back to the app's and the height to 0.
    if (auto *p = dynamic_cast<UIComponent *>(static_cast<DisplayObject *>(parent()))) {
        parentWidth = p->componentWidth();
        parentHeight = p->componentHeight();
    }
    setPercentSize(false);
    setSize(appWidth, parentHeight);
    const double tipWidth = componentWidth();
    const double tipHeight = componentHeight();

    setAlpha(0);
    fadeInView(0.3, 1);

    if (_modal) {
        graphics().beginFill(0x1A1A1A, backgroundAlpha - 0.2);
        // Drawn larger than the tip because the whole form is moved up by 75 below. With the
        // parent's own size, the dimming covers y -125 to 25 past the bottom edge.
        graphics().drawRect(0, -50, tipWidth + 100, tipHeight + 150);
        graphics().endFill();
    }
    // The listener sits on the stage, so a tap outside the box counts too. A tip built while off
    // the stage gets no tap watch.
    if (tapable)
        if (Stage *s = stage()) {
            _stage = s->shared_from_this();
            _tapToken = s->addEventListener(QLatin1String(MouseEvent::CLICK), [this](Event &) { onTapClick(); });
        }
    if (_delay != NEVER)
        _hideTimer = Helper::sleep(_delay, [this] { onHideFormDelay(); }, watch());

    // With the parent's width and height this comes to x 0 and y -75, which puts the box a little
    // above the middle.
    setPosition(parentWidth / 2 - tipWidth / 2, parentHeight / 2 - tipHeight / 2 - 75);

    _container = std::make_shared<UIComponent>();
    const double boxWidth = parentWidth;
    const double boxHeight = 200;
    _container->setSize(boxWidth, boxHeight);
    _container->graphics().beginFill(0x000000, 1);
    _container->graphics().drawRoundRect(-25, 0, boxWidth + 50, boxHeight, 30);
    _container->graphics().endFill();

    _text = std::make_shared<TextField>();
    _text->setMouseEnabled(false);
    TextFormat format;
    format.font = Fonts::family();
    format.size = appWidth <= 640 ? 35 : 40;
    format.color = 0xFFFFFF;
    format.bold = true;
    format.align = TextFormat::Align::Center;
    format.leading = 10;
    _text->setDefaultTextFormat(format);
    _text->setMultiline(true);
    _text->setWordWrap(false);
    _text->setWidth(boxWidth);
    // The height goes by the count of characters, not by measured lines: 25 characters still get
    // 50, and 26 get 110.
    _text->setHeight(_label.size() > 25 ? 110 : 50);
    _text->setText(_label);
    // The tips' lines are broken for the design's width: on a narrower
    // screen a line would run past both edges, so the text is drawn smaller.
    _text->shrinkToFit(boxWidth - 20, 12);
    // Centred only after the fitting, from the box size the field has by then.
    _text->setPosition(boxWidth / 2 - _text->boxWidth() / 2, boxHeight / 2 - _text->boxHeight() / 2);
    _container->addChild(_text);
    _container->setPosition(tipWidth / 2 - boxWidth / 2, tipHeight / 2 - boxHeight / 2);
    addChild(_container);

    if (dismissable) {
        _container->graphics().lineStyle(1, 0x555555, 1);
        _container->graphics().moveTo(0, boxHeight - 4);
        _container->graphics().lineTo(tipWidth, boxHeight - 4);
        _dismissButton = std::make_shared<ActionButton>(std::nullopt, std::nullopt, 0xFFFFFF);
        _dismissButton->setName(QStringLiteral("Dismiss"));
        _dismissButton->label = dismissableLabel;
        _dismissButton->borderAlpha = 0;
        _dismissButton->backgroundColor = 0x000000;
        _dismissButton->backgroundAlpha = 1;
        _dismissButton->highlightBorderColor = highlightColor;
        _dismissButton->highlightFillColor = highlightColor;
        _dismissButton->highlightTextColor = 0xFFFFFF;
        _dismissButton->fontSize = 25;
        // A black band past both edges of the screen, the label in its middle.
        _dismissButton->setWidth(tipWidth + 50);
        _dismissButton->setHeight(65);
        _dismissButton->buildView();
        // The weight can be changed only after buildView, when the button has its text field.
        if (TextField *label = _dismissButton->text()) {
            TextFormat f = label->defaultTextFormat();
            f.bold = false;
            label->setDefaultTextFormat(f);
        }
        // The box ends 100 below the tip's centre and the button's centre lies at 125, so a button
        // 65 high overlaps the box by 7.5 and the two black areas join.
        _dismissButton->setPosition(tipWidth / 2 - _dismissButton->componentWidth() / 2,
                                    tipHeight / 2 + 125 - _dismissButton->componentHeight() / 2);
        _dismissToken = _dismissButton->addEventListener(QLatin1String(DisplayEvent::SELECT),
                                                         [this](Event &) { onDismissSelect(); });
        addChild(_dismissButton);
    }
}

void HelperTipForm::hideTip()
{
    // The watch ends with the first tap. The delay timer keeps running, so a tip with a delay
    // still fades and leaves the display later.
    stopTapWatch();
    if (_container)
        _container->setVisible(false);
    if (_dismissButton)
        _dismissButton->setVisible(false);
}

void HelperTipForm::onDismissSelect()
{
    // Listeners hear of the dismissal while the box is still visible.
    dispatchEvent(FormEvent(FormEvent::HIDE));
    hideTip();
}

void HelperTipForm::onTapClick()
{
    hideTip();
}

void HelperTipForm::onHideFormDelay()
{
    // This timer has fired, so its id is dropped and dispose has nothing stale to cancel.
    _hideTimer = 0;
    // The fade may outlast the form, so its end callback holds a weak pointer and does nothing
    // once the form is gone. It also copes with a form that has already left its parent.
    fadeOutView(0.15, 0, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self)
            return;
        // Leaves the display only; a tip that came through addForm stays in its stack.
        if (DisplayObjectContainer *p = self->parent())
            p->removeChild(self.get());
    });
}

} // namespace kestro
