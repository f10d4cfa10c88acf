/*
 * Turns presses and drags on a skin into a stepped value held between two bounds. User input ends
 * in setPendingFromUser and code goes through setValue; both use nearestValidValue and then lay
 * the skin out from _pendingValue. A drag lives on stage listeners, added in onThumbDown and
 * removed in onStageUp, so the thumb follows the pointer beyond the slider's own area. The
 * highlight's colour and visibility are first marked as changed, then written to the skin by
 * commitProperties.
 */
#include "AppHSlider.h"

#include "applib/application/views/skins/AppHSliderSkin.h"
#include "applib/application/views/skins/AppHSliderSkinInnerClass0.h"
#include "applib/application/views/skins/AppHSliderThumbSkin.h"
#include "applib/application/views/skins/AppHSliderTrackSkin.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Stage.h"

#include <algorithm>
#include <cmath>

namespace kestro {

AppHSlider::AppHSlider() : _skin(std::make_shared<AppHSliderSkin>())
{
    addChild(_skin);
    _thumbDownToken = _skin->thumb()->addEventListener(QLatin1String(MouseEvent::MOUSE_DOWN),
                                                        [this](Event &e) { onThumbDown(e); });
    _trackDownToken = _skin->track()->addEventListener(QLatin1String(MouseEvent::MOUSE_DOWN),
                                                        [this](Event &e) { onTrackDown(e); });
    // A press on the segment is a press on the track below it.
    _segmentDownToken = _skin->trackHighLight()->addEventListener(QLatin1String(MouseEvent::MOUSE_DOWN),
                                                                   [this](Event &e) { onTrackDown(e); });
    updateSkin();
}

AppHSlider::~AppHSlider()
{
    // The stage listeners capture a bare this, so a slider destroyed in mid-drag must take them
    // off the stage.
    stopListeningToStage();
}

AppHSliderTrackSkin *AppHSlider::trackHighLight() const
{
    return _skin->trackHighLight();
}

// Steps count from the lower bound, not from zero: with bounds 1 to 10 and a step of 4, 8 lies
// 1.75 steps up, rounds to 2 and gives 9. A zero, negative or non-finite step skips the snapping
// and leaves the clamp.
double AppHSlider::nearestValidValue(double v) const
{
    // NaN compares false with both bounds, so the clamp below would let it through.
    if (!std::isfinite(v))
        v = _minimum;
    // The bounds may be in reverse order, if only between a setMinimum and the setMaximum after
    // it, and std::clamp needs low <= high.
    const double low = std::min(_minimum, _maximum);
    const double high = std::max(_minimum, _maximum);
    if (_stepSize > 0 && std::isfinite(_stepSize)) {
        const double steps = std::round((v - low) / _stepSize);
        v = low + steps * _stepSize;
        // Keep the decimal steps (0.05) free of binary noise.
        v = std::round(v * 1e9) / 1e9;
    }
    // Rounding can pass the upper bound: from 0 to 10 by 4, 10 is 2.5 steps, rounds to 3 and gives
    // 12, which is cut to 10.
    return std::clamp(v, low, high);
}

void AppHSlider::setMinimum(double minimum)
{
    _minimum = minimum;
    // The stored value goes through the check again, as the new bound may leave it out of range or
    // off the steps.
    setValue(_value);
}

void AppHSlider::setMaximum(double maximum)
{
    _maximum = maximum;
    setValue(_value);
}

void AppHSlider::setStepSize(double step)
{
    _stepSize = step;
    setValue(_value);
}

void AppHSlider::setValue(double v)
{
    _value = nearestValidValue(v);
    // During a drag the thumb stays where the user has it and only _value changes; the next move
    // of the dragging pointer puts the user's value back.
    if (!_dragging)
        _pendingValue = _value;
    updateSkin();
}

void AppHSlider::setWidth(double width)
{
    UIComponent::setWidth(width);
    updateSkin();
}

void AppHSlider::setHeight(double height)
{
    UIComponent::setHeight(height);
    updateSkin();
}

void AppHSlider::setEnabled(bool on)
{
    _enabled = on;
    setMouseChildren(on);
    _skin->setEnabledLook(on);
}

void AppHSlider::updateSkin()
{
    _skin->layout(componentWidth(), componentHeight(), _pendingValue, _minimum, _maximum);
}

void AppHSlider::setAccentColor(quint32 colour)
{
    _accentColor = colour;
    // 0 is a valid colour, so a flag and not the number records that one was given.
    _accentColorGiven = true;
    accentColorChanged = true;
    commitProperties();
}

void AppHSlider::setShowTrackHighlight(bool show)
{
    _showTrackHighlight = show;
    showTrackHighlightChanged = true;
    commitProperties();
}

void AppHSlider::setStyle(const QString &name, const Value &value)
{
    _styles.insert(name, value);
    styleChanged(name);
}

void AppHSlider::styleChanged(const QString &name)
{
    const bool all = name.isEmpty() || name == QLatin1String("styleName");
    if (all || name == QLatin1String("themeColor"))
        _skin->setThemeColor(quint32(_styles.value(QStringLiteral("themeColor")).toNumber()));
    if (all || name == QLatin1String("showTrackHighlight")) {
        const Value show = _styles.value(QStringLiteral("showTrackHighlight"));
        // An unset style leaves the choice made through setShowTrackHighlight as it is.
        if (!show.isNullish())
            _showTrackHighlight = show.toBool();
        showTrackHighlightChanged = true;
    }
    if (all || name == QLatin1String("accentColor"))
        accentColorChanged = true;
    commitProperties();
}

void AppHSlider::commitProperties()
{
    if (showTrackHighlightChanged) {
        _skin->trackHighLight()->setVisible(_showTrackHighlight);
        showTrackHighlightChanged = false;
    }
    if (accentColorChanged) {
        // The colour the owner gave wins: the field when it was set, else the
        // "accentColor" style, else the theme colour; never the unset field's 0.
        quint32 colour;
        if (_accentColorGiven)
            colour = _accentColor;
        else if (!_styles.value(QStringLiteral("accentColor")).isNullish())
            colour = quint32(_styles.value(QStringLiteral("accentColor")).toNumber());
        else
            colour = quint32(_styles.value(QStringLiteral("themeColor"), Value(0x12AF31)).toNumber());
        _skin->trackHighLight()->setFillColor(colour);
        accentColorChanged = false;
    }
}

// Takes x as the thumb's left edge. With a range of 200 and bounds 0 to 10, x = 50 gives 2.5,
// which the caller's snapping by 1 turns into 3; an x beyond either end counts as that end.
double AppHSlider::valueAtTrackX(double x) const
{
    const double range = _skin->thumbRange();
    if (range <= 0)
        return _minimum;
    return _minimum + std::clamp(x / range, 0.0, 1.0) * (_maximum - _minimum);
}

void AppHSlider::setPendingFromUser(double v)
{
    const double snapped = nearestValidValue(v);
    // Both are compared because setValue during a drag can part _value from what the thumb shows.
    if (snapped == _pendingValue && snapped == _value)
        return;
    _pendingValue = snapped;
    updateSkin();
    // The skin and _value are up to date before CHANGE goes out; a move that stays on the same
    // step sends nothing.
    if (_value != snapped) {
        _value = snapped;
        dispatchEvent(CHANGE);
    }
}

void AppHSlider::onThumbDown(Event &event)
{
    auto *mouse = dynamic_cast<MouseEvent *>(&event);
    Stage *s = stage();
    // Testing _dragging keeps a second pointer from starting another drag, which would overwrite
    // the tokens of the first one's stage listeners.
    if (!mouse || !s || !_enabled || _dragging)
        return;
    event.stopPropagation();
    _dragging = true;
    _pointer = mouse->pointerId;
    const QPointF local = _skin->globalToLocal(mouse->stagePosition());
    // Keeps the thumb from jumping to the pointer: with the thumb at 80 and a press at 92 the
    // offset is 12, so a move to 112 asks for 100.
    _grabOffset = local.x() - _skin->thumb()->x();
    _stage = s->shared_from_this();
    _moveToken = s->addEventListener(QLatin1String(MouseEvent::MOUSE_MOVE), [this](Event &e) { onStageMove(e); });
    _upToken = s->addEventListener(QLatin1String(MouseEvent::MOUSE_UP), [this](Event &e) { onStageUp(e); });
    if (showDataTip)
        if (AppHSliderSkinInnerClass0 *tip = _skin->dataTip(true)) {
            tip->setText(Value(_pendingValue).toString());
            tip->setVisible(true);
            updateSkin();
        }
    // A listener may drop the last reference to the slider, so this one holds it until the
    // dispatch is over.
    const std::shared_ptr<DisplayObject> keep = shared_from_this();
    dispatchEvent(CHANGE_START);
}

// A whole change in one call, with no drag begun: start, a change if the value differs, end. With
// a thumb 20 wide, a press at 110 asks for a left edge of 100.
void AppHSlider::onTrackDown(Event &event)
{
    auto *mouse = dynamic_cast<MouseEvent *>(&event);
    if (!mouse || !_enabled || _dragging)
        return;
    event.stopPropagation();
    const QPointF local = _skin->globalToLocal(mouse->stagePosition());
    const std::shared_ptr<DisplayObject> keep = shared_from_this();
    dispatchEvent(CHANGE_START);
    // The thumb's centre goes to the pressed point.
    setPendingFromUser(valueAtTrackX(local.x() - _skin->thumb()->componentWidth() / 2));
    dispatchEvent(CHANGE_END);
}

void AppHSlider::onStageMove(Event &event)
{
    auto *mouse = dynamic_cast<MouseEvent *>(&event);
    if (!mouse || mouse->pointerId != _pointer)
        return;
    const QPointF local = _skin->globalToLocal(mouse->stagePosition());
    const std::shared_ptr<DisplayObject> keep = shared_from_this();
    setPendingFromUser(valueAtTrackX(local.x() - _grabOffset));
    if (AppHSliderSkinInnerClass0 *tip = _skin->dataTip())
        tip->setText(Value(_pendingValue).toString());
}

void AppHSlider::onStageUp(Event &event)
{
    auto *mouse = dynamic_cast<MouseEvent *>(&event);
    if (!mouse || mouse->pointerId != _pointer)
        return;
    // The drag is closed before CHANGE_END goes out, so a listener finds isDragging() false and
    // its setValue moves the thumb again.
    stopListeningToStage();
    _dragging = false;
    if (AppHSliderSkinInnerClass0 *tip = _skin->dataTip())
        tip->setVisible(false);
    const std::shared_ptr<DisplayObject> keep = shared_from_this();
    dispatchEvent(CHANGE_END);
}

void AppHSlider::stopListeningToStage()
{
    // The lock fails when no drag is running or the stage has gone first; then only the fields are
    // reset.
    if (auto s = _stage.lock()) {
        s->removeEventListener(_moveToken);
        s->removeEventListener(_upToken);
    }
    _stage.reset();
    _moveToken = _upToken = 0;
    _pointer = -1;
}

} // namespace kestro
