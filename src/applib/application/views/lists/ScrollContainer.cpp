/*
 * Scrolls a content sprite by moving it against the scroll position behind a rectangular mask,
 * either from a pointer drag or from code. A press on the container subscribes to the stage's move
 * and up events. Moves turn into positions, and the release ends in a spring back from beyond an
 * end or in a glide at the finger's speed. Drags and tweens both go through the two position
 * setters, which move the content first and then notify listeners and the subclass hook. The press
 * state shared by the handlers is cleared in endDrag.
 */
#include "ScrollContainer.h"

#include "applib/application/views/skins/InitialFadeScrollerSkin.h"
#include "applib/application/views/skins/InitialFadeVScrollBar.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "platform/tween/Tween.h"

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {
// Release speed is averaged over about this much of the drag, and a finger that rests this long
// before lifting causes no glide.
constexpr int SAMPLE_WINDOW_MS = 100;
constexpr double MIN_GLIDE_SPEED = 0.05; // units per ms
constexpr int GLIDE_DURATION_MS = 800;
} // namespace

ScrollContainer::ScrollContainer() : _content(std::make_shared<Sprite>()), _clipShape(std::make_shared<Shape>())
{
    addChild(_content);
    addChild(_clipShape);
    _content->setMask(_clipShape);
    // Only the press is listened for permanently; move and up are subscribed on the stage for the
    // length of one press.
    _downToken = addEventListener(QLatin1String(MouseEvent::MOUSE_DOWN), [this](Event &e) { onDown(e); });
}

// The tweens and the stage listeners hold a raw this, so both must be cut off here. The stage is
// held weakly, so one that has already gone is skipped.
ScrollContainer::~ScrollContainer()
{
    if (_glideX)
        _glideX->stop();
    if (_glideY)
        _glideY->stop();
    if (auto s = _listeningStage.lock()) {
        s->removeEventListener(_stageMoveToken);
        s->removeEventListener(_stageUpToken);
    }
}

void ScrollContainer::setWidth(double width)
{
    UIComponent::setWidth(width);
    layoutChrome();
}

void ScrollContainer::setHeight(double height)
{
    UIComponent::setHeight(height);
    layoutChrome();
}

bool ScrollContainer::contentHit(QPointF local) const
{
    // The whole viewport takes presses, so that one between rows still starts a
    // drag; an invisible fill would do the same but be painted every frame.
    return QRectF(0, 0, componentWidth(), componentHeight()).contains(local) || UIComponent::contentHit(local);
}

void ScrollContainer::setClipContent(bool on)
{
    if (_clip == on)
        return;
    _clip = on;
    _content->setMask(on ? _clipShape : nullptr);
    // Without its role as a mask the shape would be painted as a white rectangle over the content,
    // so it is hidden.
    _clipShape->setVisible(on);
}

void ScrollContainer::layoutChrome()
{
    _clipShape->graphics().clear();
    _clipShape->graphics().beginFill(0xFFFFFF, 1);
    // At least 1 by 1, so the mask keeps an area while the container has no size yet.
    _clipShape->graphics().drawRect(0, 0, std::max(1.0, componentWidth()), std::max(1.0, componentHeight()));
    _clipShape->graphics().endFill();
    if (_skin)
        _skin->layout(componentWidth(), componentHeight());
    updateScrollBar();
}

// Null just removes the current skin. A new one is added as the last child, above the content, and
// is sized at once.
void ScrollContainer::setSkin(std::shared_ptr<InitialFadeScrollerSkin> skin)
{
    if (_skin)
        removeChild(_skin.get());
    _skin = std::move(skin);
    if (_skin)
        addChild(_skin);
    layoutChrome();
}

void ScrollContainer::updateScrollBar()
{
    if (_skin)
        _skin->verticalScrollBar()->updateThumb(_vertical, maxVerticalScrollPosition(), componentHeight());
}

// A size given through setContentSize wins; a negative one means measure. Bounds are taken in the
// content's own coordinates, so scrolling doesn't alter them, and the right edge counts rather
// than the width: children from 20 to 120 give 120.
double ScrollContainer::contentWidth() const
{
    if (_contentWidth >= 0)
        return _contentWidth;
    const QRectF bounds = _content->getBounds(_content.get());
    return bounds.isNull() ? 0 : std::max(0.0, bounds.right());
}

double ScrollContainer::contentHeight() const
{
    if (_contentHeight >= 0)
        return _contentHeight;
    const QRectF bounds = _content->getBounds(_content.get());
    return bounds.isNull() ? 0 : std::max(0.0, bounds.bottom());
}

void ScrollContainer::setContentSize(double width, double height)
{
    _contentWidth = width;
    _contentHeight = height;
    updateScrollBar();
}

// Zero when the content fits: 300 of content in a height of 500 can't scroll, while 900 gives 400.
double ScrollContainer::maxVerticalScrollPosition() const
{
    return std::max(0.0, contentHeight() - componentHeight());
}

double ScrollContainer::maxHorizontalScrollPosition() const
{
    return std::max(0.0, contentWidth() - componentWidth());
}

// Doesn't clamp, because a drag past an end needs positions outside the range. NaN, infinity and
// an unchanged position are ignored, so no event is sent for them.
void ScrollContainer::setVerticalScrollPosition(double position)
{
    if (!std::isfinite(position) || position == _vertical)
        return;
    _vertical = position;
    _content->setY(-position);
    updateScrollBar();
    // A listener may drop the last outside reference to this container; this one keeps it alive
    // until the hook has run.
    const std::shared_ptr<DisplayObject> keep = shared_from_this();
    dispatchEvent(VERTICAL_SCROLL);
    scrollPositionChanged(true);
}

void ScrollContainer::setHorizontalScrollPosition(double position)
{
    if (!std::isfinite(position) || position == _horizontal)
        return;
    _horizontal = position;
    _content->setX(-position);
    const std::shared_ptr<DisplayObject> keep = shared_from_this();
    dispatchEvent(HORIZONTAL_SCROLL);
    scrollPositionChanged(false);
}

// The horizontal notifications go out before the vertical position changes, so their listeners
// still read the old vertical value.
void ScrollContainer::setPositions(double horizontal, double vertical)
{
    setHorizontalScrollPosition(horizontal);
    setVerticalScrollPosition(vertical);
}

// Switching off in the middle of a press drops the drag where it is, with neither TOUCH_END nor a
// spring back. A running glide goes on.
void ScrollContainer::setDragEnabled(bool on)
{
    _dragEnabled = on;
    if (!on && _pressed)
        endDrag();
}

bool ScrollContainer::isGliding() const
{
    return (_glideX && _glideX->isRunning()) || (_glideY && _glideY->isRunning());
}

void ScrollContainer::stopGlide()
{
    if (_glideX)
        _glideX->stop();
    if (_glideY)
        _glideY->stop();
}

// With a maximum of 400, a wanted -60 gives -30 and a wanted 460 gives 430.
double ScrollContainer::elastic(double wanted, double maximum) const
{
    // Past an end the content follows the finger at half its speed.
    if (wanted < 0)
        return wanted / 2;
    if (wanted > maximum)
        return maximum + (wanted - maximum) / 2;
    return wanted;
}

void ScrollContainer::onDown(Event &event)
{
    // A second pointer is ignored until the first press ends.
    if (!_dragEnabled || _pressed)
        return;
    auto *mouse = dynamic_cast<MouseEvent *>(&event);
    Stage *s = stage();
    if (!mouse || !s)
        return;
    // Touching moving content catches it; otherwise the tween would go on setting positions
    // against the finger.
    stopGlide();
    _pressed = true;
    _dragging = false;
    _pointer = mouse->pointerId;
    _pressPoint = mouse->stagePosition();
    _pressVertical = _vertical;
    _pressHorizontal = _horizontal;
    _samples.clear();
    _samples.push_back({Clock::instance().now(), _pressPoint});
    const std::shared_ptr<DisplayObject> stageObject = s->shared_from_this();
    _listeningStage = stageObject;
    _stageMoveToken = s->addEventListener(QLatin1String(MouseEvent::MOUSE_MOVE), [this](Event &e) { onMove(e); });
    _stageUpToken = s->addEventListener(QLatin1String(MouseEvent::MOUSE_UP), [this](Event &e) { onUp(e); });
}

void ScrollContainer::onMove(Event &event)
{
    auto *mouse = dynamic_cast<MouseEvent *>(&event);
    if (!mouse || mouse->pointerId != _pointer || !_pressed)
        return;
    const QPointF point = mouse->stagePosition();
    // Stage units to ours: the list may be scaled.
    const QTransform toLocal = concatenatedMatrix().inverted();
    const QPointF delta = toLocal.map(point) - toLocal.map(_pressPoint);
    if (!_dragging) {
        // Only enabled axes count, so a sideways swipe on a vertical-only container never becomes
        // a drag.
        const double along = std::max(_verticalEnabled ? std::abs(delta.y()) : 0.0,
                                      _horizontalEnabled ? std::abs(delta.x()) : 0.0);
        if (along <= Stage::TAP_SLOP)
            return;
        _dragging = true;
        if (_skin) {
            _skin->verticalScrollBar()->requestVisible(true);
            _skin->verticalScrollBar()->requestAlpha(1);
        }
        const std::shared_ptr<DisplayObject> keep = shared_from_this();
        dispatchEvent(TOUCH_START);
        // A TOUCH_START listener may have ended the press, for example by disabling dragging.
        if (!_pressed)
            return;
    }
    const qint64 now = Clock::instance().now();
    _samples.push_back({now, point});
    // Old samples go, but two always stay so that a speed can be worked out.
    while (_samples.size() > 2 && now - _samples.front().time > SAMPLE_WINDOW_MS)
        _samples.pop_front();
    // Positions are worked out from the press, not step by step: pressed at 100, a finger 30
    // further up gives 130. A disabled axis keeps its value, which its setter ignores.
    const double h = _horizontalEnabled ? elastic(_pressHorizontal - delta.x(), maxHorizontalScrollPosition()) : _horizontal;
    const double v = _verticalEnabled ? elastic(_pressVertical - delta.y(), maxVerticalScrollPosition()) : _vertical;
    setPositions(h, v);
}

void ScrollContainer::onUp(Event &event)
{
    auto *mouse = dynamic_cast<MouseEvent *>(&event);
    if (!mouse || mouse->pointerId != _pointer)
        return;
    double vx = 0, vy = 0;
    if (_dragging && _samples.size() >= 2) {
        const Sample &first = _samples.front();
        const qint64 now = Clock::instance().now();
        const qint64 span = now - first.time;
        if (span > 0 && now - _samples.back().time < SAMPLE_WINDOW_MS) {
            const QTransform toLocal = concatenatedMatrix().inverted();
            const QPointF d = toLocal.map(mouse->stagePosition()) - toLocal.map(first.point);
            // Negated because the position grows as the finger moves up or left: 80 units up in
            // 100 ms gives 0.8.
            vx = -d.x() / double(span);
            vy = -d.y() / double(span);
        }
    }
    // Read before endDrag, which clears the flag and the samples. The speed is worked out above
    // for the same reason.
    const bool wasDragging = _dragging;
    endDrag();
    if (!wasDragging)
        return;
    const std::shared_ptr<DisplayObject> keep = shared_from_this();
    dispatchEvent(TOUCH_END);
    // Tested after TOUCH_END, so changes its listeners made to the position or the content size
    // count.
    const bool outside = _vertical < 0 || _vertical > maxVerticalScrollPosition() || _horizontal < 0
                         || _horizontal > maxHorizontalScrollPosition();
    if (outside)
        springBack();
    else
        startGlide(_horizontalEnabled ? vx : 0, _verticalEnabled ? vy : 0);
}

// Also serves setDragEnabled, so it sends no event and leaves the position alone.
void ScrollContainer::endDrag()
{
    _pressed = false;
    _dragging = false;
    _pointer = -1;
    _samples.clear();
    if (auto s = _listeningStage.lock()) {
        s->removeEventListener(_stageMoveToken);
        s->removeEventListener(_stageUpToken);
    }
    _listeningStage.reset();
    _stageMoveToken = _stageUpToken = 0;
}

// Each axis glides only if it is fast enough by itself. The target is clamped to the range, so a
// glide stops at an end instead of passing it: from 380 with a maximum of 400, a fast flick ends
// at 400. With no glide the bar fades at once, otherwise when a tween completes.
void ScrollContainer::startGlide(double velocityX, double velocityY)
{
    auto hideBar = [this] {
        if (_skin)
            _skin->verticalScrollBar()->requestAlpha(0);
    };
    const bool glideX = std::abs(velocityX) >= MIN_GLIDE_SPEED;
    const bool glideY = std::abs(velocityY) >= MIN_GLIDE_SPEED;
    if (!glideX && !glideY) {
        hideBar();
        return;
    }
    if (glideX) {
        const double to = std::clamp(_horizontal + velocityX * GLIDE_MS, 0.0, maxHorizontalScrollPosition());
        _glideX = Tween::create([this] { return _horizontal; }, [this](double x) { setHorizontalScrollPosition(x); }, to,
                                GLIDE_DURATION_MS, &Easing::outCubic, watch());
        _glideX->onComplete(hideBar);
        _glideX->start();
    }
    if (glideY) {
        const double to = std::clamp(_vertical + velocityY * GLIDE_MS, 0.0, maxVerticalScrollPosition());
        _glideY = Tween::create([this] { return _vertical; }, [this](double y) { setVerticalScrollPosition(y); }, to,
                                GLIDE_DURATION_MS, &Easing::outCubic, watch());
        _glideY->onComplete(hideBar);
        _glideY->start();
    }
}

// Clamping leaves an axis inside its range unchanged, so only one beyond an end gets a tween: -30
// returns to 0. The release speed is not used here, even for the axis still in range.
void ScrollContainer::springBack()
{
    const double h = std::clamp(_horizontal, 0.0, maxHorizontalScrollPosition());
    const double v = std::clamp(_vertical, 0.0, maxVerticalScrollPosition());
    auto hideBar = [this] {
        if (_skin)
            _skin->verticalScrollBar()->requestAlpha(0);
    };
    if (h != _horizontal) {
        _glideX = Tween::create([this] { return _horizontal; }, [this](double x) { setHorizontalScrollPosition(x); }, h,
                                SPRING_BACK_MS, &Easing::outQuad, watch());
        _glideX->onComplete(hideBar);
        _glideX->start();
    }
    if (v != _vertical) {
        _glideY = Tween::create([this] { return _vertical; }, [this](double y) { setVerticalScrollPosition(y); }, v,
                                SPRING_BACK_MS, &Easing::outQuad, watch());
        _glideY->onComplete(hideBar);
        _glideY->start();
    }
}

} // namespace kestro
