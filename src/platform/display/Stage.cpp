/*
 * Turns raw pointer phases into mouse events on a display tree, and drives the frame timer and
 * repaint requests. A pointer position is resolved by a recursive pick through transforms and
 * masks, then hover, press and click events are sent from state kept per pointer id. Listeners run
 * in the middle of these sequences and may destroy objects, so targets are held as Refs and the
 * stage's lifetime is checked between sends. A repaint is requested once, and not again until
 * markPainted is called.
 */
#include "Stage.h"

#include "MouseEvent.h"
#include "platform/input/KeyRoute.h"

#include <QLineF>

#include <cmath>

namespace kestro {

namespace {

// What a press at a point would reach inside an object: whether its drawn
// shape is hit at all, and the object that takes the press (none when the
// objects hit take no presses, so the press passes to what lies beneath).
struct Pick {
    bool hit = false;
    DisplayObject *target = nullptr;
};

QTransform maskMatrix(const DisplayObject &mask, const DisplayObject &masked, const QTransform &parentToGlobal)
{
    // A mask on the same list clips where it stands; one kept apart stands in the masked object's parent.
    if (const_cast<DisplayObject &>(mask).root() == const_cast<DisplayObject &>(masked).root() && mask.parent())
        return mask.concatenatedMatrix();
    // The left factor of a QTransform product applies first: a mask moved by 10 in a parent moved
    // by 100 maps its origin to 110.
    return mask.transformMatrix() * parentToGlobal;
}

// Declared ahead because maskAllows and shapeHit call each other: a mask is tested by its shape,
// and its children may have masks too.
bool shapeHit(const DisplayObject &o, const QTransform &toGlobal, QPointF global);

bool maskAllows(const DisplayObject &o, const QTransform &parentToGlobal, QPointF global)
{
    // No mask allows every point. The mask's own visibility is not consulted, as shapeHit checks
    // that flag only on children.
    const auto &mask = o.mask();
    return !mask || shapeHit(*mask, maskMatrix(*mask, o, parentToGlobal), global);
}

// Tells whether anything drawn in the object or its visible descendants covers the point. Mouse
// flags are ignored, so it also serves masks and containers with mouseChildren off. The caller
// checks the object's own mask and visibility.
bool shapeHit(const DisplayObject &o, const QTransform &toGlobal, QPointF global)
{
    bool invertible = false;
    const QTransform inverse = toGlobal.inverted(&invertible);
    // A matrix without an inverse, such as one with zero scale, flattens the object, so no point
    // can be mapped back into it.
    if (!invertible)
        return false;
    if (o.contentHit(inverse.map(global)))
        return true;
    if (const DisplayObjectContainer *c = o.asContainer())
        for (const auto &child : c->children())
            if (child->visible() && !child->isMasking()) {
                const QTransform t = child->transformMatrix() * toGlobal;
                if (maskAllows(*child, toGlobal, global) && shapeHit(*child, t, global))
                    return true;
            }
    return false;
}

// Finds the topmost object that takes a press at the point. toGlobal already includes the object's
// own transform, while parentToGlobal leaves it out, because a mask kept apart is placed relative
// to the parent.
Pick pick(DisplayObject &o, const QTransform &toGlobal, const QTransform &parentToGlobal, QPointF global)
{
    if (!o.visible() || o.isMasking())
        return {};
    if (!maskAllows(o, parentToGlobal, global))
        return {};
    bool invertible = false;
    const QTransform inverse = toGlobal.inverted(&invertible);
    if (!invertible)
        return {};
    const bool takes = o.mouseEnabled() && o.isInteractive();
    if (DisplayObjectContainer *c = o.asContainer()) {
        const auto &children = c->children();
        // Later children are painted on top, so the walk runs backwards and the first target found
        // wins.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            DisplayObject &child = **it;
            const QTransform t = child.transformMatrix() * toGlobal;
            // With mouseChildren off, children count only as part of the container's shape: a hit
            // on one goes to the container, or has no target if that takes no presses.
            if (!c->mouseChildren()) {
                if (child.visible() && !child.isMasking() && maskAllows(child, toGlobal, global) && shapeHit(child, t, global))
                    return {true, takes ? &o : nullptr};
                continue;
            }
            const Pick p = pick(child, t, toGlobal, global);
            if (!p.hit)
                continue;
            // A hit without a target does not end the search. An interactive child with its mouse
            // disabled lets the walk go on to the siblings beneath it, and at last to this
            // object's own drawing.
            if (p.target)
                return p;
            // A shape or bitmap hands its press to its container.
            if (!child.isInteractive() && takes)
                return {true, &o};
        }
    }
    if (o.contentHit(inverse.map(global)))
        return {true, takes ? &o : nullptr};
    return {};
}

} // namespace

Stage::Stage()
{
    _isStage = true;
    // Last among the stage's own listeners: the app-wide key road.
    addEventListener(QLatin1String(KeyboardEvent::KEY_DOWN), [](Event &event) {
        if (auto *key = event.as<KeyboardEvent>())
            KeyRoute::instance().deliver(*key);
    }, -1000);
}

Stage::~Stage()
{
    // The timer's callback holds this stage's pointer, so it is cancelled before the stage goes.
    stopFrames();
}

void Stage::setStageSize(double width, double height)
{
    if (width == _stageWidth && height == _stageHeight)
        return;
    // Both fields are set before RESIZE is sent, so listeners already read the new size.
    _stageWidth = width;
    _stageHeight = height;
    invalidate();
    dispatchEvent(DisplayEvent(QString::fromLatin1(DisplayEvent::RESIZE)));
}

void Stage::setColor(quint32 rgb)
{
    if (_color != rgb) {
        // Only the low 24 bits are kept: 0xFF112233 is stored as 0x112233.
        _color = rgb & 0xFFFFFF;
        invalidate();
    }
}

void Stage::setFrameRate(double fps)
{
    // The negated test also rejects NaN, which fails every comparison; isfinite rejects infinity.
    // The old rate then stays.
    if (!(fps > 0) || !std::isfinite(fps))
        return;
    _frameRate = fps;
    // The interval is fixed when the timer starts, so a running timer must be restarted to take
    // the new rate.
    if (framesRunning()) {
        stopFrames();
        startFrames();
    }
}

void Stage::startFrames()
{
    if (framesRunning())
        return;
    // Whole milliseconds, at least one: 60 fps gives 16.67, rounded to 17, and 5000 fps gives 0.2,
    // rounded to 0 and raised to 1.
    const int interval = std::max(1, int(std::lround(1000.0 / _frameRate)));
    _frameTimer = Clock::instance().start(interval, true, [this] { enterFrame(); }, watch());
}

void Stage::stopFrames()
{
    if (_frameTimer) {
        Clock::instance().cancel(_frameTimer);
        _frameTimer = 0;
    }
}

// Gathers parents before their children. Visibility is not checked, so hidden objects get frame
// events too.
void Stage::collectEnterFrame(DisplayObject &object, std::vector<Ref> &out)
{
    if (object.hasEventListener(QString::fromLatin1(DisplayEvent::ENTER_FRAME)))
        out.emplace_back(&object);
    if (DisplayObjectContainer *c = object.asContainer())
        for (const auto &child : c->children())
            collectEnterFrame(*child, out);
}

void Stage::enterFrame()
{
    // The list is complete before the first event, so listeners may add or remove children without
    // upsetting the walk. An object destroyed meanwhile is skipped; one merely taken off the tree
    // still gets this frame's event.
    std::vector<Ref> listeners;
    collectEnterFrame(*this, listeners);
    for (const Ref &ref : listeners)
        if (DisplayObject *o = ref.get())
            o->dispatchEvent(DisplayEvent(QString::fromLatin1(DisplayEvent::ENTER_FRAME)));
}

void Stage::becameDirty()
{
    // Many changes between two paints lead to one callback; the flag is cleared again in
    // markPainted.
    if (_repaintPending)
        return;
    _repaintPending = true;
    if (_repaintCallback)
        _repaintCallback();
}

void Stage::prepareRender()
{
    dispatchEvent(DisplayEvent(QString::fromLatin1(DisplayEvent::RENDER)));
}

void Stage::markPainted()
{
    clearDirty();
    _repaintPending = false;
}

DisplayObject *Stage::objectUnderPoint(QPointF global)
{
    // The stage's own matrix is the root of the walk, with identity as its parent. The result is
    // never null: a point that hits nothing belongs to the stage.
    const Pick p = pick(*this, transformMatrix(), QTransform(), global);
    return p.target ? p.target : this;
}

void Stage::setPointerCapture(int pointerId, DisplayObject *object)
{
    _pointers[pointerId].capture = Ref(object);
}

void Stage::releasePointerCapture(int pointerId)
{
    const auto it = _pointers.find(pointerId);
    if (it != _pointers.end())
        it->capture = Ref();
}

DisplayObject *Stage::pointerCapture(int pointerId) const
{
    // value() gives a default state for an unknown id without inserting one, so the result is then
    // null.
    return _pointers.value(pointerId).capture.get();
}

void Stage::send(DisplayObject &target, const QString &type, bool bubbles, int pointerId, QPointF global,
                 bool buttonDown, DisplayObject *related)
{
    // The local position is worked out for each target, so one pointer position reads differently
    // in each object along a chain.
    MouseEvent event(type, bubbles, global, target.globalToLocal(global), pointerId);
    event.buttonDown = buttonDown;
    event.relatedObject = related;
    target.dispatchEvent(event);
}

// Moves the hover and sends the events in order: MOUSE_OUT, ROLL_OUT from the inside out,
// ROLL_OVER from the outside in, MOUSE_OVER. Ancestors common to both objects get no roll events:
// going from A to B inside P rolls out of A and over B, but not P.
void Stage::updateHover(PointerState &state, int pointerId, QPointF global, DisplayObject *now)
{
    DisplayObject *old = state.hover.get();
    if (old == now)
        return;
    // Stored before any event is sent, so a listener that causes another hover update compares
    // with the new object.
    state.hover = Ref(now);
    const bool down = state.down;
    auto chainOf = [](DisplayObject *o) {
        std::vector<Ref> chain;
        for (DisplayObject *p = o; p; p = p->parent())
            chain.emplace_back(p);
        return chain;
    };
    auto within = [](DisplayObject *ancestor, DisplayObject *o) {
        for (DisplayObject *p = o; p; p = p->parent())
            if (p == ancestor)
                return true;
        return false;
    };
    const Ref nowRef(now);
    if (old) {
        // Taken before MOUSE_OUT, whose listeners may move or remove the object and so change its
        // parents.
        const auto chain = chainOf(old);
        send(*old, QString::fromLatin1(MouseEvent::MOUSE_OUT), true, pointerId, global, down, now);
        for (const Ref &r : chain)
            if (DisplayObject *o = r.get(); o && !within(o, nowRef.get()))
                send(*o, QString::fromLatin1(MouseEvent::ROLL_OUT), false, pointerId, global, down, nowRef.get());
    }
    // Null when the pointer left everything, or when a listener of the out events destroyed the
    // new object; no over events follow then.
    if (DisplayObject *entered = nowRef.get()) {
        auto chain = chainOf(entered);
        const Ref oldRef(old);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            if (DisplayObject *o = it->get(); o && !within(o, old))
                send(*o, QString::fromLatin1(MouseEvent::ROLL_OVER), false, pointerId, global, down, old);
        if (DisplayObject *o = nowRef.get())
            send(*o, QString::fromLatin1(MouseEvent::MOUSE_OVER), true, pointerId, global, down, old);
    }
}

void Stage::leave(PointerState &state, int pointerId, QPointF global)
{
    // The flag makes MOUSE_LEAVE come once per exit, however many moves outside follow.
    if (!state.inside)
        return;
    state.inside = false;
    updateHover(state, pointerId, global, nullptr);
    MouseEvent event(QString::fromLatin1(MouseEvent::MOUSE_LEAVE), false, global, globalToLocal(global), pointerId);
    event.buttonDown = state.down;
    dispatchEvent(event);
}

void Stage::handlePointer(Pointer phase, int pointerId, QPointF global)
{
    // Events may reach listeners that remove this pointer's state or the stage's
    // children; the state is looked up again after each send.
    const Lifetime::Watch alive = watch();
    // Without a size every point is on the stage. Otherwise the far edges are excluded: with a
    // width of 800, x = 799.5 is inside and 800 is not.
    const bool onStage = (_stageWidth <= 0 && _stageHeight <= 0)
        || (global.x() >= 0 && global.y() >= 0 && global.x() < _stageWidth && global.y() < _stageHeight);

    switch (phase) {
    case Pointer::Press: {
        DisplayObject *target = objectUnderPoint(global);
        PointerState &state = _pointers[pointerId];
        state.down = true;
        state.moved = false;
        state.pressAt = global;
        state.pressTarget = Ref(target);
        // A capture lasts for one press at most, so one left from before is dropped.
        state.capture = Ref();
        state.inside = true;
        updateHover(_pointers[pointerId], pointerId, global, target);
        if (alive.expired())
            return;
        if (DisplayObject *t = _pointers[pointerId].pressTarget.get())
            send(*t, QString::fromLatin1(MouseEvent::MOUSE_DOWN), true, pointerId, global, true);
        return;
    }
    case Pointer::Move: {
        PointerState &state = _pointers[pointerId];
        // Once set, this stays until the next press, so returning to the start does not make a
        // drag a tap again. A distance of exactly TAP_SLOP still counts as a tap.
        if (state.down && QLineF(state.pressAt, global).length() > TAP_SLOP)
            state.moved = true;
        if (!onStage) {
            leave(state, pointerId, global);
            if (alive.expired())
                return;
            // A captured drag keeps following the pointer outside.
            if (DisplayObject *c = _pointers[pointerId].capture.get())
                send(*c, QString::fromLatin1(MouseEvent::MOUSE_MOVE), true, pointerId, global, _pointers[pointerId].down);
            return;
        }
        state.inside = true;
        DisplayObject *under = objectUnderPoint(global);
        updateHover(state, pointerId, global, under);
        if (alive.expired())
            return;
        const PointerState &now = _pointers[pointerId];
        // Capture redirects only the move event; hover above follows what is really under the
        // pointer.
        DisplayObject *target = now.capture.get();
        if (!target)
            target = objectUnderPoint(global);
        send(*target, QString::fromLatin1(MouseEvent::MOUSE_MOVE), true, pointerId, global, now.down);
        return;
    }
    case Pointer::Release: {
        auto found = _pointers.find(pointerId);
        // A release without a press sends nothing, for example after Cancel has cleared the state.
        if (found == _pointers.end() || !found->down)
            return;
        // The press is copied and then cleared before any event goes out, so listeners find the
        // pointer up and uncaptured while the copy decides the rest.
        PointerState state = *found;
        found->down = false;
        found->capture = Ref();
        found->pressTarget = Ref();
        // Measured again here because the pointer may have travelled without a Move in between.
        if (state.down && QLineF(state.pressAt, global).length() > TAP_SLOP)
            state.moved = true;
        DisplayObject *under = onStage ? objectUnderPoint(global) : nullptr;
        const Ref underRef(under);
        DisplayObject *target = state.capture.get();
        if (!target)
            target = under ? under : this;
        send(*target, QString::fromLatin1(MouseEvent::MOUSE_UP), true, pointerId, global, false);
        if (alive.expired())
            return;
        DisplayObject *pressed = state.pressTarget.get();
        if (!pressed)
            return;
        auto within = [](DisplayObject *ancestor, DisplayObject *o) {
            for (DisplayObject *p = o; p; p = p->parent())
                if (p == ancestor)
                    return true;
            return false;
        };
        under = underRef.get();
        // Releasing over a descendant of the pressed object still clicks it. Pressing a child and
        // releasing over its parent beside it gives RELEASE_OUTSIDE instead.
        if (!under || !within(pressed, under)) {
            send(*pressed, QString::fromLatin1(MouseEvent::RELEASE_OUTSIDE), false, pointerId, global, false);
            return;
        }
        if (state.moved)
            return;
        const qint64 now = Clock::instance().now();
        LastTap last = _lastTaps.value(pointerId);
        const bool isDouble = last.valid && last.target.get() == pressed && now - last.time <= DOUBLE_TAP_MS
            && QLineF(last.at, global).length() <= TAP_SLOP;
        // Forgetting the tap keeps a third quick one from pairing with the second: three taps give
        // a click, a click with double click, and a plain click.
        if (isDouble)
            _lastTaps.remove(pointerId);
        else
            _lastTaps[pointerId] = LastTap{Ref(pressed), global, now, true};
        // A CLICK listener may destroy the object, so DOUBLE_CLICK goes through this Ref.
        const Ref pressedRef(pressed);
        send(*pressed, QString::fromLatin1(MouseEvent::CLICK), true, pointerId, global, false);
        if (alive.expired())
            return;
        if (isDouble)
            if (DisplayObject *p = pressedRef.get())
                send(*p, QString::fromLatin1(MouseEvent::DOUBLE_CLICK), true, pointerId, global, false);
        return;
    }
    case Pointer::Leave:
        leave(_pointers[pointerId], pointerId, global);
        return;
    // Ends the press without sending any event. Hover is left as it was, and the forgotten tap
    // cannot become half of a double click.
    case Pointer::Cancel: {
        auto found = _pointers.find(pointerId);
        if (found != _pointers.end()) {
            found->down = false;
            found->capture = Ref();
            found->pressTarget = Ref();
        }
        _lastTaps.remove(pointerId);
        return;
    }
    }
}

} // namespace kestro
