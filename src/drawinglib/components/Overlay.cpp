/*
 * Draws the selection frame over a component and turns presses, drags, turns and handle pulls into
 * property changes and OverlayEvents. A press on an unselected overlay can become a tap that
 * selects it; a press on a selected one starts a drag, which a second finger turns into a
 * rotation. Each phase keeps its listeners in a list of its own, so ending a phase means emptying
 * its list. The event handlers pass old values from a snapshot of the component's properties,
 * taken by draw() and again when a handle is pressed.
 */
#include "Overlay.h"

#include "IOverlayHost.h"

#include "applib/managers/Configuration.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/common/PropertyNames.h"
#include "drawinglib/common/SelectMode.h"
#include "drawinglib/components/Component.h"
#include "drawinglib/events/OverlayEvent.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/input/GestureEvent.h"
#include "platform/input/TouchEvent.h"
#include "platform/input/TouchInputMode.h"

#include <QDebug>

#include <cmath>

namespace kestro {

namespace {
// A setting that is missing or does not read as a finite number gives the fallback. The check has
// to come before the cast, because converting NaN or infinity to an integer is undefined in C++.
quint32 colorSetting(const char *name, quint32 fallback)
{
    const Value value = Configuration::Instance().getProperty(QString::fromLatin1(name));
    const double number = value.toNumber();
    return std::isfinite(number) && !value.isUndefined() ? quint32(number) : fallback;
}

// An event that is not a mouse event yields the origin.
QPointF stagePoint(const Event &event)
{
    if (const auto *mouse = dynamic_cast<const MouseEvent *>(&event))
        return mouse->stagePosition();
    return {};
}
} // namespace

int Overlay::SELECT_RANGE()
{
    // Read from the configuration on the first call and kept for the rest of the run; a later
    // change of the setting has no effect here.
    static const int range = int(Configuration::Instance().getProperty(QStringLiteral("MovementDelayRange")).toNumber());
    return range;
}

Overlay::Overlay(std::shared_ptr<Component> component, std::weak_ptr<IOverlayHost> editor, bool editable)
    : _component(component), _controller(std::move(editor)), _editable(editable)
{
    setName((component ? component->id() : QString()) + QStringLiteral("Overlay"));
    _highlightColor = colorSetting("HighlightColor", 0x12AF31);
    _themeColor = colorSetting("ThemeColor", 0x12AF31);
}

Overlay::~Overlay()
{
    dispose();
}

// Registers a handler and notes it in the given list, so that stopAll() can take it off again. The
// overlay must already be owned by a shared_ptr: in the constructor weak_from_this() is still
// empty, and the handler would never run.
Overlay::Token Overlay::listen(std::vector<Listening> &into, DisplayObject &source, const QString &type,
                               std::function<void(Event &)> handler)
{
    // The overlay may go while the stage still holds the listener.
    std::weak_ptr<DisplayObject> weak = weak_from_this();
    const Token token = source.addEventListener(type, [weak, handler = std::move(handler)](Event &event) {
        // Holds the overlay alive until the handler returns, even if the handler causes its last
        // owner to let go.
        if (const std::shared_ptr<DisplayObject> keep = weak.lock())
            handler(event);
    });
    into.push_back(Listening{&source, source.watch(), token});
    return token;
}

void Overlay::stopAll(std::vector<Listening> &listening)
{
    // The list is emptied before any listener is removed, so it can be filled again or stopped
    // twice without harm. The source is a raw pointer, which is why its watch is asked before it
    // is touched.
    std::vector<Listening> taken;
    taken.swap(listening);
    for (const Listening &one : taken)
        if (!one.alive.expired())
            one.source->removeEventListener(one.token);
}

// ---- properties ------------------------------------------------------------

Value Overlay::getProperties() const
{
    const auto component = getComponent();
    return component ? component->getProperties() : Value::record();
}

Value Overlay::getProperty(const QString &name) const
{
    const auto component = getComponent();
    return component ? component->getProperty(name) : Value();
}

void Overlay::setProperty(const QString &name, const Value &value, bool apply)
{
    const auto component = getComponent();
    // Visibility is handed to the component whatever apply says; the overlay's own visibility is
    // left alone.
    if (name == PropertyNames::VISIBLE) {
        if (component)
            component->applyHiddenView(!Helper::toBoolean(value));
        return;
    }
    if (name != PropertyNames::WIDTH && name != PropertyNames::HEIGHT && name != PropertyNames::LEFT &&
        name != PropertyNames::TOP && name != PropertyNames::ANGLE)
        return;
    const double number = value.toNumber();
    // The component gets the rounded number while the overlay below takes the exact one. Without
    // apply just the overlay changes, which lets applyProperties() copy the component's values
    // without writing them back.
    if (apply && component)
        component->setProperty(name, Helper::toPrecision(number, 2), true);
    if (name == PropertyNames::WIDTH)
        setWidth(number);
    else if (name == PropertyNames::HEIGHT)
        setHeight(number);
    else if (name == PropertyNames::LEFT)
        setX(number);
    else if (name == PropertyNames::TOP)
        setY(number);
    else
        setRotation(number);
}

void Overlay::applyProperties()
{
    const auto component = getComponent();
    if (!component)
        return;
    const Value map = component->getProperties();
    // The map supplies the names, but values are read through getProperty(), since a component may
    // derive them: a line's width comes from its end points, not from its entry.
    for (const QString &name : map.keys())
        setProperty(name, component->getProperty(name));
}

// ---- drawing ---------------------------------------------------------------

void Overlay::draw()
{
    applyProperties();
    // The overlay's own listeners are added once and survive later draws. After dispose() the list
    // is empty again, so the next draw restores them.
    if (_own.empty()) {
        listen(_own, *this, QString::fromLatin1(DisplayEvent::REMOVED), [this](Event &event) {
            // Only our own removal: the handles' removal bubbles here too.
            if (event.target() == this)
                dispose();
        });
        listen(_own, *this, QString::fromLatin1(MouseEvent::MOUSE_DOWN), [this](Event &event) { onMouseDown(event); });
    }
    // drawControls() keeps handles that exist, so they are dropped here to be rebuilt at the
    // present scale and state.
    removeControls();
    redraw();
    if (const auto component = getComponent())
        _oldProperties = Helper::clone(component->getProperties());
}

void Overlay::redraw()
{
    const auto controller = editor();
    const double current = controller ? controller->currentScale() : 1;
    const double initial = controller ? controller->initialScale() : 1;
    // Cancels the canvas's zoom. With an initial scale of 0.5, a current scale of 1 gives 0.575
    // and one of 2 gives 0.2875; multiplied by the current scale, both come to 0.575 on the
    // screen. Without an editor the ratio is 1.15.
    _graphicRatio = (current > 0 ? initial / current : 1) * 1.15;
    drawFrame();
}

void Overlay::drawFrame()
{
    const double r = _graphicRatio;
    const double W = declaredWidth();
    const double H = declaredHeight();
    const double p = OVERLAY_PADDING * r;
    const double t = CONTROL_THICKNESS * r;
    const double T = CONTROL_SELECTED_THICKNESS * r;
    Graphics &g = graphics();
    g.clear();
    // There are three looks: a half-transparent outline when not selected, a closed frame when
    // selected but not editable, and otherwise an open frame with handles.
    if (!_selected) {
        g.lineStyle(t, _themeColor, 0.5);
        g.beginFill(_highlightColor, 0);
        g.drawRect(-p - t / 2, -p - t / 2, W + 2 * p + t / 2, H + 2 * p + t / 2);
        g.endFill();
        return;
    }
    g.lineStyle();
    g.beginFill(0xFFFFFF, 0);
    g.drawRect(-p, -p, W + 2 * p, H + 2 * p);
    g.endFill();
    if (!_editable) {
        g.lineStyle(T, _highlightColor, 1);
        g.beginFill(0xFFFFFF, 0);
        g.drawRect(-p, -p, W + 2 * p, H + 2 * p);
        g.endFill();
        return;
    }
    // The lengths left open at two corners: g1 at the upper left for the remove handle, g2 at the
    // lower right for the resize handle. Both edges meeting at such a corner stop short by the
    // same amount.
    const double g1 = (REMOVE_RADIUS + 20) * r;
    const double g2 = (RESIZE_RADIUS + 20) * r;
    g.lineStyle(T, _highlightColor, 1);
    g.moveTo(-p - T + g1, -p - T);
    g.lineTo(W + 2 * p, -p - T);
    g.lineTo(W + 2 * p, H + 2 * p - g2);
    g.moveTo(W + 2 * p - g2, H + 2 * p);
    g.lineTo(-p - T, H + 2 * p);
    g.lineTo(-p - T, -p - T + g1);
    drawControls(p, T);
}

void Overlay::drawControls(double p, double T)
{
    const double r = _graphicRatio;
    // A handle is built when it is missing and merely moved otherwise, so a redraw during a resize
    // keeps the handle being pulled.
    if (!_removeControl) {
        _removeControl = std::make_shared<Sprite>();
        _removeControl->setName(QStringLiteral("Remove"));
        Graphics &g = _removeControl->graphics();
        const double R = REMOVE_RADIUS * r;
        g.beginFill(0xFFFFFF, 0);
        g.drawRect(-R, -R, 2 * R, 2 * R);
        g.endFill();
        g.lineStyle(T, _highlightColor, 1);
        g.drawCircle(0, 0, R);
        g.moveTo(p, p);
        g.lineTo(-p, -p);
        g.moveTo(p, -p);
        g.lineTo(-p, p);
        addChild(_removeControl);
        listen(_controls, *_removeControl, QString::fromLatin1(MouseEvent::MOUSE_DOWN),
               [this](Event &event) { onControlDown(QStringLiteral("Remove"), event); });
    }
    if (!_resizeControl) {
        _resizeControl = std::make_shared<Sprite>();
        _resizeControl->setName(QStringLiteral("Resize"));
        const double R = RESIZE_RADIUS * r;
        const double a = 13 * r;
        Graphics &g = _resizeControl->graphics();
        g.beginFill(0xFFFFFF, 0);
        g.drawRect(-R, -R, 2 * R, 2 * R);
        g.endFill();
        g.lineStyle(T, _highlightColor, 1);
        g.drawCircle(0, 0, R);
        // Two triangles with their tips at their own origins, set at equal distances either side
        // of the centre on the diagonal. Their turns differ by 180 degrees, so they point opposite
        // ways.
        for (const auto &[at, turn] : {std::pair{-R + p + a, -45.0}, std::pair{R - p - a, 135.0}}) {
            auto head = std::make_shared<Sprite>();
            head->graphics().lineStyle(1, _highlightColor, 1);
            head->graphics().beginFill(_highlightColor, 1);
            head->graphics().moveTo(0, 0);
            head->graphics().lineTo(-a, a);
            head->graphics().lineTo(a, a);
            head->graphics().lineTo(0, 0);
            head->graphics().endFill();
            head->setPosition(at, at);
            head->setRotation(turn);
            head->setMouseEnabled(false);
            _resizeControl->addChild(head);
        }
        addChild(_resizeControl);
        listen(_controls, *_resizeControl, QString::fromLatin1(MouseEvent::MOUSE_DOWN),
               [this](Event &event) { onControlDown(QStringLiteral("Resize"), event); });
    }
    _removeControl->setPosition(-p / 2 - T / 2, -p / 2 - T / 2);
    _resizeControl->setPosition(declaredWidth() + p + T / 2, declaredHeight() + p + T / 2);
}

void Overlay::removeControls()
{
    stopAll(_controls);
    for (std::shared_ptr<Sprite> *control : {&_resizeControl, &_removeControl}) {
        // A handle that has already been taken out of the overlay is just released.
        if (*control && (*control)->parent() == this)
            removeChild(control->get());
        control->reset();
    }
}

// ---- state -----------------------------------------------------------------

void Overlay::setSelected(bool selected)
{
    // Unlike select(), this does nothing when the state is unchanged, and it leaves the touches
    // and the input mode as they are.
    if (selected == _selected)
        return;
    _selected = selected;
    draw();
}

void Overlay::select()
{
    if (const auto component = getComponent())
        qDebug().noquote() << QStringLiteral("selected: ") + component->id();
    _selected = true;
    draw();
    _touches.clear();
    // Back to single touch points, so that a second finger can be noticed by onTouchBegin() before
    // gestures are switched on.
    switchInput(false);
}

void Overlay::remove()
{
    // Just reports the wish; whoever listens has to take the component away.
    send(OverlayEvent::REMOVE);
}

void Overlay::dispose()
{
    // Runs on removal from the display list and again from the destructor; the second run finds
    // the lists empty.
    for (auto *list : {&_own, &_tap, &_drag, &_rotation, &_control, &_controls, &_doubleTap})
        stopAll(*list);
    _rotating = false;
}

void Overlay::switchInput(bool gestures)
{
    TouchInputMode::setMode(gestures ? TouchInputMode::Mode::Gesture : TouchInputMode::Mode::TouchPoint);
}

// Sends an event with three parallel lists: names, the component's present values, and those in
// the snapshot. After a resize from 100 to 140, the width entry holds 140 as the value and 100 as
// the old one. Without a component the lists stay empty.
void Overlay::send(const QString &type, const QStringList &names)
{
    OverlayEvent event(type);
    event.setOverlay(self());
    event.setSelectPoint(_startPoint);
    if (const auto component = getComponent())
        for (const QString &name : names) {
            event.propertyNames().push_back(name);
            event.propertyValues().push_back(component->getProperty(name));
            event.oldPropertyValues().push_back(_oldProperties.get(name));
        }
    // A listener may drop the overlay while the event is still being dispatched.
    const std::shared_ptr<Overlay> keep = self();
    dispatchEvent(event);
}

// ---- gestures --------------------------------------------------------------

void Overlay::onMouseDown(Event &event)
{
    Stage *onStage = stage();
    if (!onStage)
        return;
    const auto component = getComponent();
    if (!component)
        return;
    _selectPoint = stagePoint(event);
    _startPoint = QPointF(component->left(), component->top());
    // Selecting waits for the release, so that a press which turns into a movement can still be
    // given up in onTapMove().
    if (!_selected) {
        stopAll(_tap);
        listen(_tap, *onStage, QString::fromLatin1(MouseEvent::MOUSE_MOVE), [this](Event &e) { onTapMove(e); });
        listen(_tap, *onStage, QString::fromLatin1(MouseEvent::MOUSE_UP), [this](Event &e) { onTapRelease(e); });
        return;
    }
    // Clears the recorded touches too, so it must run before the pressing finger is entered below.
    stopDrag();
    if (_editable) {
        listen(_drag, *onStage, QString::fromLatin1(MouseEvent::MOUSE_MOVE), [this](Event &e) { onDragMove(e); });
        listen(_drag, *onStage, QString::fromLatin1(TouchEvent::TOUCH_BEGIN), [this](Event &e) { onTouchBegin(e); });
        // The pressing finger counts: a second one makes a turn.
        if (const auto *mouse = dynamic_cast<const MouseEvent *>(&event))
            _touches.insert(mouse->pointerId);
        // Kept past the release: the double tap arrives after the second one.
        stopAll(_doubleTap);
        listen(_doubleTap, *this, QString::fromLatin1(MouseEvent::DOUBLE_CLICK),
               [this](Event &e) { onDoubleTap(e); });
    }
    listen(_drag, *onStage, QString::fromLatin1(MouseEvent::MOUSE_UP), [this](Event &e) { onRelease(e); });
}

void Overlay::onTapMove(Event &event)
{
    const QPointF at = stagePoint(event);
    const double range = SELECT_RANGE();
    // Each axis is measured by itself. With a range of 10, a shift of 9 across and 9 down is still
    // a tap, while 10 on either axis ends it.
    if (std::abs(at.x() - _selectPoint.x()) >= range || std::abs(at.y() - _selectPoint.y()) >= range)
        stopAll(_tap);
}

void Overlay::onTapRelease(Event &)
{
    stopAll(_tap);
    const std::shared_ptr<Overlay> keep = self();
    // Selected before the event goes out, so listeners meet the overlay in its new state.
    select();
    send(OverlayEvent::SELECT);
}

void Overlay::onDragMove(Event &event)
{
    const auto controller = editor();
    const double scale = controller && controller->currentScale() > 0 ? controller->currentScale() : 1;
    const QPointF at = stagePoint(event);
    // Stage distances are divided by the canvas scale: at scale 2, a pointer moved 30 to the right
    // takes a left of 40 to 55. Measuring from the start of the drag instead of the last move
    // keeps rounding from adding up.
    const double x = _startPoint.x() + (at.x() - _selectPoint.x()) / scale;
    const double y = _startPoint.y() + (at.y() - _selectPoint.y()) / scale;
    setProperty(PropertyNames::LEFT, x, true);
    setProperty(PropertyNames::TOP, y, true);
}

void Overlay::onTouchBegin(Event &event)
{
    _touches.insert(static_cast<TouchEvent &>(event).touchPointID);
    // Touches are counted by id, so a finger that is already recorded does not start a turn.
    if (_touches.size() <= 1 || !stage())
        return;
    switchInput(true);
    // The drag stops following the pointer; the turn takes over.
    Stage *onStage = stage();
    stopAll(_drag);
    // The release listener went with the rest of the list and is put back, or the gesture would
    // have no end.
    listen(_drag, *onStage, QString::fromLatin1(MouseEvent::MOUSE_UP), [this](Event &e) { onRelease(e); });
    listen(_drag, *onStage, QString::fromLatin1(GestureEvent::GESTURE_ROTATE), [this](Event &e) { onRotate(e); });
}

void Overlay::onRotate(Event &event)
{
    event.stopImmediatePropagation();
    const auto component = getComponent();
    Stage *onStage = stage();
    if (!component || !onStage)
        return;
    // Many rotate events make up one turn, but its end must be listened for once.
    if (!_rotating) {
        _rotating = true;
        listen(_rotation, *onStage, QString::fromLatin1(MouseEvent::MOUSE_UP), [this](Event &e) { onRotateEnd(e); });
    }
    // The event's rotation is added as a step to the angle reached so far: 30 degrees and a step
    // of 5 give 35.
    const double angle =
        component->getProperty(PropertyNames::ANGLE).toNumber() + static_cast<GestureEvent &>(event).rotation;
    component->setProperty(PropertyNames::RAW_ANGLE, angle, true);
    component->draw();
    // The overlay copies the angle and position of the display object just drawn, so the frame
    // stays on what is shown.
    if (const auto shown = component->displayObject()) {
        setRotation(shown->rotation());
        setPosition(shown->x(), shown->y());
    }
}

void Overlay::onRotateEnd(Event &event)
{
    event.stopImmediatePropagation();
    stopAll(_rotation);
    _rotating = false;
    _touches.clear();
    switchInput(false);
    stopDrag();
    send(OverlayEvent::ROTATE, {PropertyNames::ANGLE, PropertyNames::LEFT, PropertyNames::TOP});
}

void Overlay::onRelease(Event &)
{
    const std::shared_ptr<Overlay> keep = self();
    const auto controller = editor();
    if (controller && controller->selectMode() == SelectMode::MULTI)
        send(OverlayEvent::SELECT);
    // A turn's end listens on the same release and still needs it.
    const bool turning = _rotating;
    // stopDrag() empties the rotation list, so the list is set aside during the call and then put
    // back, together with the flag. onRotateEnd() can then still hear this release.
    std::vector<Listening> rotation;
    rotation.swap(_rotation);
    stopDrag();
    _rotation.swap(rotation);
    _rotating = turning;
    // Carries no property values, just the point where the component stood at the press. It is
    // sent even if the pointer did not move.
    send(OverlayEvent::MOVE);
}

void Overlay::onDoubleTap(Event &event)
{
    event.stopImmediatePropagation();
    stopDrag();
    send(OverlayEvent::DOUBLE_TAP);
}

void Overlay::stopDrag()
{
    _touches.clear();
    stopAll(_drag);
    stopAll(_rotation);
    _rotating = false;
}

void Overlay::onControlDown(const QString &name, Event &event)
{
    // The handle alone hears its press.
    event.stopImmediatePropagation();
    Stage *onStage = stage();
    const auto component = getComponent();
    if (!onStage || !component)
        return;
    _controlNameSelected = name;
    // A fresh snapshot, so that the event at the release reports the values from before this pull.
    _oldProperties = Helper::clone(component->getProperties());
    stopDrag();
    stopAll(_control);
    // Points are kept in the overlay's own coordinates, so on a turned overlay the pull follows
    // its own width and height.
    _lastPoint = globalToLocal(stagePoint(event));
    listen(_control, *onStage, QString::fromLatin1(MouseEvent::MOUSE_MOVE), [this](Event &e) { onControlMove(e); });
    listen(_control, *onStage, QString::fromLatin1(MouseEvent::MOUSE_UP), [this](Event &e) { onControlUp(e); });
}

void Overlay::onControlMove(Event &event)
{
    if (_controlNameSelected == QLatin1String("Resize")) {
        const QPointF at = globalToLocal(stagePoint(event));
        const double m = RESIZE_RADIUS * _graphicRatio - 2 * OVERLAY_PADDING * _graphicRatio;
        const double w = declaredWidth() + (at.x() - _lastPoint.x());
        const double h = declaredHeight() + (at.y() - _lastPoint.y());
        // During the pull just the overlay changes size; the component follows in onControlUp().
        // Neither side goes below m. The last point moves on even at that limit, so with m = 20 a
        // move of 5 back outwards gives 25 at once.
        setWidth(w > m ? w : m);
        setHeight(h > m ? h : m);
        _lastPoint = at;
    }
    redraw();
}

void Overlay::onControlUp(Event &event)
{
    event.stopImmediatePropagation();
    stopAll(_control);
    const std::shared_ptr<Overlay> keep = self();
    const auto component = getComponent();
    if (_controlNameSelected == QLatin1String("Remove")) {
        remove();
        if (component)
            component->draw();
        return;
    }
    // Applied in every quality: reporting an unchanged size would undo the resize.
    if (component) {
        // Written before the event is sent, because send() reads the new values from the
        // component.
        component->setProperty(PropertyNames::WIDTH, Helper::toPrecision(declaredWidth(), 2), true);
        component->setProperty(PropertyNames::HEIGHT, Helper::toPrecision(declaredHeight(), 2), true);
    }
    send(OverlayEvent::RESIZE, {PropertyNames::WIDTH, PropertyNames::HEIGHT, PropertyNames::TOP, PropertyNames::LEFT});
    removeControls();
    while (numChildren() > 0)
        removeChildAt(numChildren() - 1);
    // Takes the size and position back from the component, builds new handles and renews the
    // snapshot for the next gesture.
    draw();
    if (component)
        component->draw();
}

} // namespace kestro
