/*
 * Lets the user pick one value from a list with a slider and sends its id when the action button
 * is pressed. The slider's change handler only rewrites the label; the id is read from the
 * slider's position at the moment of confirming. Confirming and tapping the backdrop both end in
 * close, where _closing lets the fade start once. dispose drops the three listeners that buildView
 * attached.
 */
#include "SliderView.h"

#include "ChooserParts.h"
#include "applib/application/views/controls/ActionButton.h"
#include "applib/application/views/controls/AppHSlider.h"
#include "applib/events/FormEvent.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/TextField.h"

#include <algorithm>

namespace kestro {

// Values that are not a list become an empty one, so later code can ask for size and entries
// without checking.
SliderView::SliderView(Controller *controller, const QString &title, const Value &values, const Value &valueId,
                       const QString &actionName)
    : View(controller), _title(title), _values(values.isList() ? values : Value::list()), _value(valueId),
      _actionName(actionName)
{
}

SliderView::~SliderView() = default;

void SliderView::buildView()
{
    const double width = viewWidth();
    const double height = viewHeight();
    setAlpha(0);
    fadeInView(FADE_STEP);

    // Only the backdrop (with "cancel" on it) closes the view; everything
    // else lies above it.
    _backdrop = std::make_shared<UIComponent>();
    _backdrop->setName(QStringLiteral("Backdrop"));
    _backdrop->setSize(width, height);
    _backdrop->graphics().beginFill(0x000000, BACKDROP_ALPHA);
    _backdrop->graphics().drawRect(0, 0, width, height);
    _backdrop->graphics().endFill();
    _backdropToken = _backdrop->addEventListener(QLatin1String(MouseEvent::CLICK), [this](Event &e) { onMouseClick(e); });
    addChild(_backdrop);

    // Centred vertically: a slider 40 high in a view 600 high would start at 280.
    _slider = ChooserParts::slider(*this, _values.size(), height / 2 - ChooserParts::SLIDER_HEIGHT / 2);
    _sliderToken = _slider->addEventListener(AppHSlider::CHANGE, [this](Event &) { onValueChange(); });
    // Made from the slider but added before it, so the slider lies on top.
    _band = ChooserParts::band(*this, *_slider);
    addChild(_band);
    addChild(_slider);

    // A value id that names no entry leaves the slider, and the label, at the first value.
    const int at = std::max(0, ChooserParts::indexOf(_values, _value));
    // The change listener is already attached but the label does not exist yet, so onValueChange
    // ignores a change sent from here; the label below takes its text from the same index.
    _slider->setValue(at);
    _valueLabel = ChooserParts::label(ChooserParts::nameAt(_values, at), ChooserParts::VALUE_LABEL_SIZE, width);
    _valueLabel->setName(QStringLiteral("value"));
    _valueLabel->setY(_slider->y() - ChooserParts::VALUE_LABEL_RISE);
    addChild(_valueLabel);

    _cancelLabel = ChooserParts::label(QStringLiteral("cancel"), 25, width);
    _cancelLabel->setName(QStringLiteral("cancel"));
    _cancelLabel->setY(_slider->y() + _slider->componentHeight() + ChooserParts::CANCEL_GAP);
    // The backdrop covers the view from its origin, so a position worked out from the slider fits
    // here unchanged.
    _backdrop->addChild(_cancelLabel);

    _titleLabel = ChooserParts::title(*this, _title);
    addChild(_titleLabel);

    _actionButton = ChooserParts::actionButton(*this, _actionName);
    _actionToken = _actionButton->addEventListener(QLatin1String(DisplayEvent::SELECT), [this](Event &) { onSelect(); });
    addChild(_actionButton);
}

Value SliderView::sliderValueId() const
{
    // Before the build there is no slider, and the answer is an empty value.
    return _slider ? ChooserParts::idAt(_values, ChooserParts::position(*_slider)) : Value();
}

void SliderView::onValueChange()
{
    if (_slider && _valueLabel)
        _valueLabel->setText(ChooserParts::nameAt(_values, ChooserParts::position(*_slider)));
}

void SliderView::onSelect()
{
    // A press while the view is fading out sends no second answer.
    if (_closing)
        return;
    // Keeps the view alive through the dispatch, as a handler may remove it and close still runs
    // on it afterwards.
    ChooserParts::holdUntilLater(*this);
    FormEvent event(FormEvent::SELECT);
    event.value = sliderValueId();
    dispatchEvent(event);
    close();
}

void SliderView::onMouseClick(Event &)
{
    close();
}

void SliderView::close()
{
    if (_closing)
        return;
    // Set before the fade starts, so later taps on the backdrop or the action button return early.
    _closing = true;
    ChooserParts::fadeAway(*this, FADE_STEP);
}

void SliderView::dispose()
{
    // The null checks let dispose run on a view that was never built.
    if (_backdrop)
        _backdrop->removeEventListener(_backdropToken);
    if (_slider)
        _slider->removeEventListener(_sliderToken);
    if (_actionButton)
        _actionButton->removeEventListener(_actionToken);
    _backdropToken = _sliderToken = _actionToken = 0;
    View::dispose();
}

} // namespace kestro
