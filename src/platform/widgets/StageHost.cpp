/*
 * Turns widget events into calls on the current stage and shows the stage through an off-screen
 * image. Mouse presses and touch-screen points enter the recognizer, whose three sinks, wired in
 * the constructor, pass pointer phases, touches and gestures to the stage set at that moment.
 * Hover, wheel, keys and modifier drags reach the stage directly. A change reported by the stage
 * runs through requestFrame(), one timer and update() to paintEvent(). Input delivery and stage
 * painting run under ErrorReporter::guarded().
 */
#include "StageHost.h"

#include "platform/ErrorReporter.h"
#include "platform/input/TouchInputMode.h"
#include "WidgetTextInput.h"

#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {
// Holds the host that set the text input factory last, so a destructor can tell whether the
// factory is still its own.
StageHost *&textEntryHost()
{
    static StageHost *host = nullptr;
    return host;
}

bool fromTouch(const QMouseEvent *event)
{
    // Touches arrive as touch events; the mouse events the platform makes up
    // from them would count each finger twice.
    const QPointingDevice *device = event->pointingDevice();
    // An event without a device counts as a real mouse event.
    return device && device->type() == QInputDevice::DeviceType::TouchScreen;
}
} // namespace

StageHost::StageHost(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Qt no longer clears the background before a paint, so paintEvent() must cover the whole
    // widget: black without a stage, the full frame with one.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends moves only while a button is held, and the stage would get no
    // hover.
    setMouseTracking(true);

    // The sinks look up _stage on each call, so setStage() can swap the stage without wiring them
    // again.
    _recognizer.setPointerSink([this](GestureRecognizer::PointerPhase phase, QPointF at, int id) {
        if (!_stage)
            return;
        switch (phase) {
        case GestureRecognizer::PointerPhase::Press:
            _stage->pointerPress(at, id);
            break;
        case GestureRecognizer::PointerPhase::Move:
            _stage->pointerMove(at, id);
            break;
        case GestureRecognizer::PointerPhase::Release:
        case GestureRecognizer::PointerPhase::Cancel:
            // A cancelled finger still ends its press, so captures let go.
            _stage->pointerRelease(at, id);
            break;
        }
    });
    _recognizer.setTouchSink([this](TouchEvent &event) {
        if (_stage)
            _stage->touch(event);
    });
    // A real two-finger tap reaches the stage as a gesture, where the app
    // listens for it; calling the toggle too would flip the overlay twice.
    _recognizer.setGestureSink([this](GestureEvent &event) {
        if (_stage)
            _stage->gesture(event);
    });

    // The factory is static and the newest host takes it over. It holds a QPointer rather than
    // this, so a call after the host is gone yields null instead of a field on a dead parent.
    textEntryHost() = this;
    QPointer<StageHost> self(this);
    NativeTextInput::setFactory([self](bool multiline) -> std::shared_ptr<NativeTextInput> {
        if (!self)
            return nullptr;
        return std::make_shared<WidgetTextInput>(self.data(), multiline);
    });
}

StageHost::~StageHost()
{
    // When a newer host has registered since, its factory must stay in place; only the current
    // owner clears it.
    if (textEntryHost() == this) {
        textEntryHost() = nullptr;
        NativeTextInput::setFactory({});
    }
    // The stage is shared and may outlive this widget, so it must drop the callback.
    if (_stage)
        _stage->setChangeNotifier({});
    _lifetime.end();
}

void StageHost::setStage(std::shared_ptr<HostedStage> stage)
{
    if (_stage)
        _stage->setChangeNotifier({});
    // Cancel before the swap: whatever the recognizer sends for open presses then still reaches
    // the old stage, which is the one that saw them begin.
    _recognizer.cancel();
    _stage = std::move(stage);
    if (_stage) {
        QPointer<StageHost> self(this);
        _stage->setChangeNotifier([self] {
            if (self)
                self->requestFrame();
        });
        pushViewSize();
    }
    requestFrame();
}

void StageHost::setLogicalSize(double width, double height, double scale)
{
    // From here on the caller's logical size holds, and later resizes change only the view size.
    _logicalGiven = true;
    _logicalWidth = width;
    _logicalHeight = height;
    // toLogical() divides by the scale, so zero, negative, infinite and NaN values fall back to 1.
    _scale = scale > 0 && std::isfinite(scale) ? scale : 1.0;
    pushViewSize();
    requestFrame();
}

void StageHost::pushViewSize()
{
    // Until a caller sets a logical size it follows the widget, with the scale still at its
    // initial 1.
    if (!_logicalGiven) {
        _logicalWidth = width();
        _logicalHeight = height();
    }
    if (_stage) {
        _stage->setViewSize(QSizeF(size()));
        _stage->setLogicalSize(_logicalWidth, _logicalHeight, _scale);
    }
}

void StageHost::requestFrame()
{
    Clock &clock = Clock::instance();
    // The flag alone is not enough: if the timer ended without running its callback, the flag
    // would stay set and block every later frame. A dead timer is therefore replaced.
    if (_framePending && clock.isActive(_frameTimer))
        return;
    _framePending = true;
    // Waits out the rest of the frame interval. With the last paint at 1000 and now at 1005 the
    // wait is 11 ms; at 1100 it is clamped to 0. The upper bound keeps a clock that jumps back
    // from delaying the frame by more than 16 ms.
    const qint64 wait = std::clamp<qint64>(_lastPaint + FRAME_MS - clock.now(), 0, FRAME_MS);
    QPointer<StageHost> self(this);
    _frameTimer = clock.start(int(wait), false,
                               [self] {
                                   if (!self)
                                       return;
                                   // Cleared before the paint, so a change reported while painting
                                   // can ask for another frame.
                                   self->_framePending = false;
                                   self->update();
                               },
                               _lifetime.watch());
}

void StageHost::paintEvent(QPaintEvent *)
{
    // Taken at the start of the paint, so a slow paint counts towards the interval instead of
    // adding to it.
    _lastPaint = Clock::instance().now();
    ++_paintCount;
    QPainter painter(this);
    if (!_stage) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // Device pixels, rounded: a 101 by 50 widget at ratio 1.5 gives 152 by 75. The minimum of 1 by
    // 1 keeps the image valid for QPainter when the widget has no area.
    const QSize pixels = (QSizeF(size()) * ratio).toSize().expandedTo(QSize(1, 1));
    if (_frame.size() != pixels)
        _frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    // The image is kept between paints and still carries the last ratio. Left at 2, it would scale
    // the painter by 2 on top of the scale() below, giving 4.
    _frame.setDevicePixelRatio(1);
    _frame.fill(Qt::white);
    {
        // The block ends this painter before the image gets its ratio back and is drawn.
        QPainter frame(&_frame);
        frame.scale(ratio, ratio);
        frame.setRenderHint(QPainter::Antialiasing);
        frame.setRenderHint(QPainter::SmoothPixmapTransform);
        ErrorReporter::guarded("stage paint", [&] { _stage->paint(frame); });
    }
    // With the ratio set, drawImage() shows the image at the widget's size, one image pixel per
    // device pixel.
    _frame.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(0, 0), _frame);
}

void StageHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    pushViewSize();
    // The stage already has the new size here, so a handler that calls setLogicalSize() builds on
    // it.
    if (_resizeHandler)
        ErrorReporter::guarded("stage resize", [&] { _resizeHandler(width(), height()); });
    requestFrame();
}

void StageHost::mousePressEvent(QMouseEvent *event)
{
    if (fromTouch(event) || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    // A press while one is open is swallowed, so finger 0 is not pressed twice without a release
    // between.
    if (_mouseDown)
        return;
    _mouseDown = true;
    // The modifiers are read at the press alone; letting go of the key during the drag does not
    // end the turn.
    _turning = event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier);
    _secondDown = false;
    _rotateBegun = false;
    _turnCentre = event->position();
    ErrorReporter::guarded("mouse press", [&] { _recognizer.press(0, event->position()); });
}

void StageHost::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click; the display tells double taps apart.
    mousePressEvent(event);
}

void StageHost::mouseMoveEvent(QMouseEvent *event)
{
    if (fromTouch(event)) {
        event->ignore();
        return;
    }
    event->accept();
    const QPointF at = event->position();
    // A turning drag bypasses the recognizer, a plain drag moves finger 0, and a move without a
    // button is hover, sent only while the recognizer has no active finger.
    ErrorReporter::guarded("mouse move", [&] {
        if (_mouseDown && _turning)
            turnMove(at);
        else if (_mouseDown)
            _recognizer.move(0, at);
        else if (_stage && _recognizer.activeCount() == 0)
            _stage->pointerHover(at);
    });
}

void StageHost::mouseReleaseEvent(QMouseEvent *event)
{
    if (fromTouch(event) || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    if (!_mouseDown)
        return;
    _mouseDown = false;
    ErrorReporter::guarded("mouse release", [&] {
        if (_turning)
            turnRelease();
        else
            _recognizer.release(0, event->position());
    });
}

// Plays the second finger of a modifier drag. The first move beyond the slop sets the reference
// angle; later ones send a touch move or the rotation since the previous move, depending on the
// input mode.
void StageHost::turnMove(QPointF at)
{
    if (!_stage)
        return;
    const QLineF arm(_turnCentre, at);
    // Too near the first finger the angle jumps about; it counts once the
    // pointer is as far off as a finger must move to start a gesture.
    if (arm.length() < _recognizer.settings().slop)
        return;
    _secondAt = at;
    // y grows downward, so a growing angle turns clockwise on screen.
    const double angle = std::atan2(arm.dy(), arm.dx()) * 180.0 / M_PI;
    const TouchInputMode::Mode mode = TouchInputMode::mode();
    if (!_secondDown) {
        _secondDown = true;
        _turnAngle = angle;
        // Like a real finger: its touches only in touch-point mode.
        if (mode == TouchInputMode::Mode::TouchPoint) {
            TouchEvent begin(QString::fromLatin1(TouchEvent::TOUCH_BEGIN), STAND_IN_FINGER, at, false);
            _stage->touch(begin);
        }
        return;
    }
    // The step is brought into the range above -180 up to 180, so crossing the left side does not
    // spin the wrong way round. From 170 to -170 the difference is -340, which becomes 20; the way
    // back gives -20.
    double rotation = angle - _turnAngle;
    while (rotation > 180)
        rotation -= 360;
    while (rotation <= -180)
        rotation += 360;
    // Stored in every mode, so a mode change in mid-drag does not produce one large step.
    _turnAngle = angle;
    if (mode == TouchInputMode::Mode::TouchPoint) {
        TouchEvent move(QString::fromLatin1(TouchEvent::TOUCH_MOVE), STAND_IN_FINGER, at, false);
        _stage->touch(move);
    } else if (mode == TouchInputMode::Mode::Gesture && std::abs(rotation) > 1e-12) {
        // The first rotation sent opens the gesture and later ones update it, placed halfway
        // between the two fingers.
        GestureEvent turn(QString::fromLatin1(GestureEvent::GESTURE_ROTATE),
                          _rotateBegun ? GestureEvent::Phase::Update : GestureEvent::Phase::Begin,
                          (_turnCentre + at) / 2);
        turn.rotation = rotation;
        _rotateBegun = true;
        _stage->gesture(turn);
    }
}

void StageHost::turnRelease()
{
    // The second finger lifts first, then the first where it was pressed.
    if (_stage && _rotateBegun) {
        GestureEvent end(QString::fromLatin1(GestureEvent::GESTURE_ROTATE), GestureEvent::Phase::End,
                         (_turnCentre + _secondAt) / 2);
        _stage->gesture(end);
    }
    if (_stage && _secondDown && TouchInputMode::mode() == TouchInputMode::Mode::TouchPoint) {
        TouchEvent lift(QString::fromLatin1(TouchEvent::TOUCH_END), STAND_IN_FINGER, _secondAt, false);
        _stage->touch(lift);
    }
    _turning = _secondDown = _rotateBegun = false;
    _recognizer.release(0, _turnCentre);
}

void StageHost::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (_stage)
        ErrorReporter::guarded("pointer leave", [&] { _stage->pointerLeave(_lastPointer); });
}

void StageHost::wheelEvent(QWheelEvent *event)
{
    // The desktop's stand-in for a pinch: one notch zooms by a fourth of an octave.
    const int delta = event->angleDelta().y();
    // Ignored events go on to the parent widget. Purely horizontal scrolling has a y delta of 0
    // and ends here too.
    if (delta == 0 || TouchInputMode::mode() != TouchInputMode::Mode::Gesture || !_stage) {
        event->ignore();
        return;
    }
    event->accept();
    GestureEvent zoom(QString::fromLatin1(GestureEvent::GESTURE_ZOOM), GestureEvent::Phase::All,
                      event->position());
    // A usual notch is 120: up gives 2 to the power 0.25, about 1.19, and down about 0.84, so four
    // notches up double the size. Smaller deltas from fine wheels scale in proportion.
    zoom.scaleX = zoom.scaleY = std::pow(2.0, delta / 120.0 / 4.0);
    ErrorReporter::guarded("wheel", [&] { _stage->gesture(zoom); });
}

void StageHost::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F12) {
        event->accept();
        // Holding F12 toggles once; its repeats are accepted without effect.
        if (!event->isAutoRepeat())
            toggleDebugOverlay();
        return;
    }
    sendKey(event, true);
}

void StageHost::keyReleaseEvent(QKeyEvent *event)
{
    // The stage did not get the press, so it must not get the release either.
    if (event->key() == Qt::Key_F12) {
        event->accept();
        return;
    }
    sendKey(event, false);
}

void StageHost::sendKey(QKeyEvent *event, bool down)
{
    if (!_stage) {
        event->ignore();
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    KeyboardEvent key(QString::fromLatin1(down ? KeyboardEvent::KEY_DOWN : KeyboardEvent::KEY_UP), event->key(),
                      event->text(), mods.testFlag(Qt::ShiftModifier), mods.testFlag(Qt::ControlModifier),
                      mods.testFlag(Qt::AltModifier));
    key.autoRepeat = event->isAutoRepeat();
    ErrorReporter::guarded("key", [&] { _stage->key(key); });
    event->accept();
}

void StageHost::toggleDebugOverlay()
{
    if (_debugToggle)
        ErrorReporter::guarded("debug overlay", _debugToggle);
}

// Translates one touch event into a recognizer frame. False means the event is not from a touch
// screen and is left to QWidget; an event without a device is taken as touch.
bool StageHost::handleTouch(QTouchEvent *event)
{
    const QInputDevice *device = event->device();
    if (device && device->type() != QInputDevice::DeviceType::TouchScreen)
        return false; // touch pads move the mouse instead
    if (event->type() == QEvent::TouchCancel) {
        ErrorReporter::guarded("touch cancel", [&] { _recognizer.cancel(); });
        return true;
    }
    // All points of one event share a single time, taken from the same Clock that paces the
    // frames.
    const qint64 now = Clock::instance().now();
    QList<TouchPoint> frame;
    for (const QEventPoint &p : event->points()) {
        TouchPoint point;
        // 0 is the mouse's.
        point.id = p.id() + 1;
        point.position = p.position();
        point.timestamp = now;
        switch (p.state()) {
        case QEventPoint::State::Pressed:
            point.state = TouchPoint::State::Pressed;
            break;
        case QEventPoint::State::Updated:
            point.state = TouchPoint::State::Moved;
            break;
        case QEventPoint::State::Released:
            point.state = TouchPoint::State::Released;
            break;
        default:
            // Moves on to the next point, not just out of the switch, so the point is left out of
            // the frame.
            continue; // stationary points carry nothing new
        }
        frame.append(point);
    }
    ErrorReporter::guarded("touch", [&] { _recognizer.feedFrame(frame); });
    return true;
}

bool StageHost::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        if (handleTouch(static_cast<QTouchEvent *>(event))) {
            // Qt sends the updates and the end of a touch only to a widget that accepted its
            // begin.
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

} // namespace kestro
