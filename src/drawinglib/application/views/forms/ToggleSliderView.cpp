/*
 * Lets the user pick a kind with buttons and one of that kind's values on a slider, which is
 * rebuilt on each switch. buildView places the parts and settles the first kind; after that
 * onButtonSelect stores the value being left, changes the kind and calls buildSliderOptions. The
 * value to open at travels in _sliderSelect, which that call uses up. The current value is not
 * stored: the label and the answer read it from the slider's position when needed.
 */
#include "ToggleSliderView.h"

#include "ChooserParts.h"
#include "applib/application/views/controls/ActionButton.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/application/views/controls/AppHSlider.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/TextField.h"

namespace kestro {

namespace {
const QString ID = QStringLiteral("id");
const QString SLIDER = QStringLiteral("slider");
const QString SLIDER_LABEL = QStringLiteral("sliderLabel");
} // namespace

ToggleSliderView::ToggleSliderView(Controller *controller, const QString &title, const Value &rows,
                                   const QString &actionName, const Value &selectId, const Value &sliderSelectId)
    : SelectView(controller, title, rows, selectId), _sliderValues(Value::list()), _sliderSelect(sliderSelectId),
      _actionName(actionName)
{
}

ToggleSliderView::~ToggleSliderView() = default;

// Ids are compared as text, row by row, and the first match wins. Rows that are not lists are
// skipped, and an empty Value means that no entry matches.
Value ToggleSliderView::entryOf(const QString &kind) const
{
    for (int r = 0; r < _buttons.size(); ++r) {
        const Value row = _buttons.at(r);
        for (int i = 0; row.isList() && i < row.size(); ++i)
            if (const Value id = row.at(i).get(ID); !id.isNullish() && id.toString() == kind)
                return row.at(i);
    }
    return Value();
}

void ToggleSliderView::buildView()
{
    SelectView::buildView();
    _block->setY(viewHeight() / 4);
    _cancelLabel->setVisible(false);

    _sliderArea = std::make_shared<UIComponent>();
    _sliderArea->setName(QStringLiteral("SliderArea"));
    _sliderArea->setSize(viewWidth(), viewHeight() / 2);
    // The area starts 25 units under the button block: in a view 800 high with a block 100 high,
    // the block lies at 200 and the area at 325, with a height of 400.
    _sliderArea->setY(_block->y() + _block->componentHeight() + 25);
    addChild(_sliderArea);

    _actionButton = ChooserParts::actionButton(*this, _actionName);
    _actionToken = _actionButton->addEventListener(QLatin1String(DisplayEvent::SELECT), [this](Event &) { onSelect(); });
    addChild(_actionButton);

    // The kind given, else the first of the first row; no button is shown
    // selected unless the owner named one.
    Value chosen = _select.isNullish() ? Value() : entryOf(_select.toString());
    if (chosen.isNullish())
        for (int r = 0; r < _buttons.size() && chosen.isNullish(); ++r)
            if (const Value row = _buttons.at(r); row.isList() && row.size() > 0)
                chosen = row.at(0);
    _kindId = chosen.get(ID);
    _kind = _kindId.isNullish() ? QString() : _kindId.toString();
    buildSliderOptions();
}

void ToggleSliderView::dropSlider()
{
    if (!_slider)
        return;
    _slider->removeEventListener(_sliderToken);
    _sliderToken = 0;
    if (_slider->parent())
        _slider->parent()->removeChild(_slider.get());
    _slider.reset();
}

void ToggleSliderView::buildSliderOptions()
{
    const Value entry = entryOf(_kind);
    // Leaving here keeps the slider, the title and the pending value as they were.
    if (entry.isNullish())
        return;
    const Value values = entry.get(SLIDER);
    _sliderValues = values.isList() ? values : Value::list();
    if (const Value label = entry.get(SLIDER_LABEL); !label.isNullish())
        _titleLabel->setText(label.toString());
    if (_sliderSelect.isNullish())
        _sliderSelect = ChooserParts::idAt(_sliderValues, 0);

    // The number of values goes in when the slider is made, so each kind gets a new one; the band
    // and the value label are made once and stay.
    dropSlider();
    const double middle = _sliderArea->componentHeight() / 2;
    _slider = ChooserParts::slider(*this, _sliderValues.size(), middle - ChooserParts::SLIDER_HEIGHT / 2);
    _sliderToken = _slider->addEventListener(AppHSlider::CHANGE, [this](Event &) { onSliderValueChange(); });
    if (!_band) {
        _band = ChooserParts::band(*this, *_slider);
        _sliderArea->addChildAt(_band, 0);
    }
    _sliderArea->addChild(_slider);
    if (!_valueLabel) {
        _valueLabel = ChooserParts::label(QString(), ChooserParts::VALUE_LABEL_SIZE, viewWidth());
        _valueLabel->setName(QStringLiteral("value"));
        _valueLabel->setY(_slider->y() - ChooserParts::VALUE_LABEL_RISE);
        _sliderArea->addChild(_valueLabel);
    }
    // A value id that names no entry leaves the slider, and the label, at the first value.
    const int at = std::max(0, ChooserParts::indexOf(_sliderValues, _sliderSelect));
    _slider->setValue(at);
    _valueLabel->setText(ChooserParts::nameAt(_sliderValues, at));
    _sliderSelect = Value();
}

Value ToggleSliderView::sliderValueId() const
{
    return _slider ? ChooserParts::idAt(_sliderValues, ChooserParts::position(*_slider)) : Value();
}

void ToggleSliderView::onSliderValueChange()
{
    if (_slider && _valueLabel)
        _valueLabel->setText(ChooserParts::nameAt(_sliderValues, ChooserParts::position(*_slider)));
}

// The old value must be stored before _kind changes, or it would land under the new kind. Leaving
// kind a at its third value for b and coming back finds that id in _lastSelected and opens a
// there; a kind not left before finds an empty Value and opens at its first.
void ToggleSliderView::onButtonSelect(AppButton &, const Value &id)
{
    if (_hiding)
        return;
    if (!_kind.isEmpty())
        _lastSelected.insert(_kind, sliderValueId());
    _kindId = id;
    _kind = id.isNullish() ? QString() : id.toString();
    _sliderSelect = _lastSelected.value(_kind);
    select(id);
    buildSliderOptions();
}

void ToggleSliderView::onMouseClick(Event &)
{
    // Only the action button closes it.
}

// The answer goes out before the fade starts. Without a kind nothing is answered, yet the view
// still hides; a press while it is hiding is ignored, so it cannot answer again.
void ToggleSliderView::onSelect()
{
    if (_hiding)
        return;
    if (!_kind.isEmpty())
        answer(Value::record({{QStringLiteral("id"), _kindId}, {QStringLiteral("option"), sliderValueId()}}));
    hide();
}

void ToggleSliderView::dispose()
{
    // Both listeners capture this, so they come off before the base class takes the view down; the
    // tests cover a view that was never built.
    if (_actionButton)
        _actionButton->removeEventListener(_actionToken);
    _actionToken = 0;
    if (_slider)
        _slider->removeEventListener(_sliderToken);
    _sliderToken = 0;
    SelectView::dispose();
}

} // namespace kestro
