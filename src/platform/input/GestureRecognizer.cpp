/*
 * Turns the presses, moves and releases of fingers into a single pointer that follows the first
 * finger, touch events, and two-finger gestures. Fingers that are down sit in _points in the order
 * they were pressed; the first two form a pair, and each change of their distance, angle and
 * centre since the last look becomes a zoom, rotate or pan. The pointer is sent in every mode,
 * touch events only in TouchPoint mode, and gestures begin only in Gesture mode. A move or release
 * of an id that was not pressed is ignored.
 */
#include "GestureRecognizer.h"

#include "TouchInputMode.h"
#include "platform/Clock.h"

#include <QLineF>

#include <cmath>

namespace kestro {

namespace {
// Each axis is tested alone, so the limit is a square: with a slop of 10 a shift of (9, 9) stays
// inside although it is 12.7 long.
bool wandered(const QPointF &from, const QPointF &to, double slop)
{
    return std::abs(to.x() - from.x()) > slop || std::abs(to.y() - from.y()) > slop;
}
} // namespace

// The result points into _points and holds only until a finger is added or removed.
GestureRecognizer::Tracked *GestureRecognizer::find(int id)
{
    for (Tracked &t : _points)
        if (t.point.id == id)
            return &t;
    return nullptr;
}

QList<TouchPoint> GestureRecognizer::activePoints() const
{
    QList<TouchPoint> points;
    for (const Tracked &t : _points)
        points.append(t.point);
    return points;
}

bool GestureRecognizer::gestures() const
{
    return TouchInputMode::mode() == TouchInputMode::Mode::Gesture;
}

void GestureRecognizer::feed(const TouchPoint &point)
{
    switch (point.state) {
    case TouchPoint::State::Pressed:
        press(point.id, point.position);
        break;
    case TouchPoint::State::Moved:
        move(point.id, point.position);
        break;
    case TouchPoint::State::Released:
        release(point.id, point.position);
        break;
    case TouchPoint::State::Cancelled:
        cancel();
        break;
    }
}

void GestureRecognizer::press(int id, QPointF stagePosition)
{
    if (find(id)) {
        // A press for a finger that is already down: the platform lost its
        // release. Treat it as a move rather than tracking the id twice.
        move(id, stagePosition);
        return;
    }
    const qint64 now = Clock::instance().now();
    // A sequence runs from the first finger down until all are up. _sequenceFingers counts the
    // presses in it, not the fingers down now.
    if (_points.empty()) {
        _sequenceFingers = 0;
        _tapStart = now;
        _tapCandidate = false;
    }
    ++_sequenceFingers;
    _points.push_back({TouchPoint{id, stagePosition, TouchPoint::State::Pressed, now}, stagePosition, now});

    // A _primaryId of -1 means the pointer is free; release() sets -2 while the pointer's finger
    // is gone but others may remain.
    const bool primary = _points.size() == 1 && _primaryId == -1;
    if (primary) {
        _primaryId = id;
        if (_pointerSink)
            _pointerSink(PointerPhase::Press, stagePosition, id);
    }
    sendTouch(TouchEvent::TOUCH_BEGIN, _points.back().point);

    // A tap needs both fingers down together, the second soon after the first. A third press or a
    // finger that strays later withdraws it. Fingers at (100, 200) and (140, 200) put the tap at
    // (120, 200).
    if (_sequenceFingers == 2 && _points.size() == 2) {
        const Tracked &first = _points.front();
        _tapCandidate = now - _tapStart <= _settings.tapMaxMs
            && !wandered(first.start, first.point.position, _settings.slop);
        _tapAt = (first.point.position + stagePosition) / 2;
    } else if (_sequenceFingers > 2) {
        _tapCandidate = false;
    }
    if (_points.size() >= 2 && !_pairActive)
        formPair();
}

// Applies one frame's changes as a whole: presses, then moves, then releases, while a cancel
// anywhere replaces the rest. The pair is compared once, after all moves. Two fingers side by side
// that both go 10 to the right thus give one pan of 10; taken singly they would give two pans of 5
// and a zoom that is then undone.
void GestureRecognizer::feedFrame(const QList<TouchPoint> &points)
{
    for (const TouchPoint &p : points)
        if (p.state == TouchPoint::State::Cancelled) {
            cancel();
            return;
        }
    for (const TouchPoint &p : points)
        if (p.state == TouchPoint::State::Pressed)
            press(p.id, p.position);
    bool pairMoved = false;
    for (const TouchPoint &p : points)
        if (p.state == TouchPoint::State::Moved && moveOne(p.id, p.position))
            pairMoved = pairMoved || (_pairActive && (p.id == _pairA || p.id == _pairB));
    if (pairMoved && _pairActive)
        trackPair();
    for (const TouchPoint &p : points)
        if (p.state == TouchPoint::State::Released)
            release(p.id, p.position);
}

void GestureRecognizer::move(int id, QPointF stagePosition)
{
    if (moveOne(id, stagePosition) && _pairActive && (id == _pairA || id == _pairB))
        trackPair();
}

bool GestureRecognizer::moveOne(int id, QPointF stagePosition)
{
    Tracked *t = find(id);
    if (!t)
        return false;
    t->point.position = stagePosition;
    t->point.state = TouchPoint::State::Moved;
    t->point.timestamp = Clock::instance().now();
    if (wandered(t->start, stagePosition, _settings.slop))
        _tapCandidate = false;
    // A copy, because a sink may feed more points and leave t dangling.
    const TouchPoint point = t->point;

    if (id == _primaryId && _pointerSink)
        _pointerSink(PointerPhase::Move, stagePosition, id);
    sendTouch(TouchEvent::TOUCH_MOVE, point);
    return true;
}

void GestureRecognizer::release(int id, QPointF stagePosition)
{
    Tracked *t = find(id);
    if (!t)
        return;
    const qint64 now = Clock::instance().now();
    t->point.position = stagePosition;
    t->point.state = TouchPoint::State::Released;
    t->point.timestamp = now;
    if (wandered(t->start, stagePosition, _settings.slop))
        _tapCandidate = false;
    const TouchPoint point = t->point;

    // The way to the release point still counts as movement. The pair must end while both fingers
    // are in _points, since pairCentre() reads them there.
    if (_pairActive && (id == _pairA || id == _pairB)) {
        trackPair();
        endPair(pairCentre());
    }
    // Goes out before _primaryId changes, because sendTouch() compares against it to mark the
    // primary finger.
    sendTouch(TouchEvent::TOUCH_END, point);
    if (id == _primaryId) {
        // The pointer stays with its finger: no other finger takes it over
        // until every finger has been lifted.
        _primaryId = -2;
        if (_pointerSink)
            _pointerSink(PointerPhase::Release, stagePosition, id);
    }
    // A sink may have fed more points; look the finger up again.
    for (auto it = _points.begin(); it != _points.end(); ++it) {
        if (it->point.id == id) {
            _points.erase(it);
            break;
        }
    }
    // When one of the pair lifts and two or more fingers stay down, the first two of them make a
    // new pair.
    if (_points.size() >= 2 && !_pairActive)
        formPair();
    if (_points.empty()) {
        _primaryId = -1;
        // The time runs from the first press to the last release, so a finger that lingers spoils
        // the tap.
        const bool tap = _tapCandidate && _sequenceFingers == 2 && now - _tapStart <= _settings.tapMaxMs;
        _tapCandidate = false;
        if (tap && gestures()) {
            GestureEvent event(QString::fromLatin1(GestureEvent::GESTURE_TWO_FINGER_TAP), GestureEvent::Phase::All, _tapAt);
            if (_gestureSink)
                _gestureSink(event);
        }
    }
}

void GestureRecognizer::cancel()
{
    if (_pairActive)
        endPair(pairCentre());
    // The fingers are taken out and the state reset before the sinks run, so a press fed from a
    // sink starts a new sequence. The pair ends earlier because its centre needs _points.
    const std::vector<Tracked> points = std::move(_points);
    _points.clear();
    _tapCandidate = false;
    const int primary = _primaryId;
    _primaryId = -1;
    for (const Tracked &t : points) {
        sendTouch(TouchEvent::TOUCH_END, t.point);
        if (t.point.id == primary && _pointerSink)
            _pointerSink(PointerPhase::Cancel, t.point.position, t.point.id);
    }
}

void GestureRecognizer::sendTouch(const char *type, const TouchPoint &point)
{
    if (!_touchSink || TouchInputMode::mode() != TouchInputMode::Mode::TouchPoint)
        return;
    TouchEvent event(QString::fromLatin1(type), point.id, point.position, point.id == _primaryId);
    event.timestamp = point.timestamp;
    _touchSink(event);
}

void GestureRecognizer::sendGesture(Kind kind, GestureEvent::Phase phase, QPointF at, double scale, double rotation,
                                    QPointF offset)
{
    // Indexed by Kind, so the order here must match that enumeration.
    static const char *const types[KindCount] = {GestureEvent::GESTURE_ZOOM, GestureEvent::GESTURE_ROTATE,
                                                 GestureEvent::GESTURE_PAN};
    GestureEvent event(QString::fromLatin1(types[kind]), phase, at);
    event.scaleX = event.scaleY = scale;
    event.rotation = rotation;
    event.offsetX = offset.x();
    event.offsetY = offset.y();
    if (_gestureSink)
        _gestureSink(event);
}

void GestureRecognizer::formPair()
{
    _pairActive = true;
    _pairA = _points[0].point.id;
    _pairB = _points[1].point.id;
    _transforming = false;
    for (bool &b : _begun)
        b = false;
    _lastDistance = pairDistance();
    _lastAngle = pairAngle();
    _lastCentre = pairCentre();
    // Movement counts from here, so fingers that were already down (the pair
    // re-formed after a third finger lifted) start afresh.
    _points[0].start = _points[0].point.position;
    _points[1].start = _points[1].point.position;
}

void GestureRecognizer::endPair(QPointF at)
{
    _pairActive = false;
    _transforming = false;
    // Only kinds that had a Begin get an End, even if the mode has changed since. It carries
    // neutral values, scale 1 and no rotation or offset, so applying it alters nothing. The flag
    // is cleared first so that a nested call cannot send a second End.
    for (int kind = 0; kind < KindCount; ++kind) {
        if (_begun[kind]) {
            _begun[kind] = false;
            sendGesture(Kind(kind), GestureEvent::Phase::End, at, 1, 0, {});
        }
    }
}

void GestureRecognizer::trackPair()
{
    const Tracked *a = find(_pairA);
    const Tracked *b = find(_pairB);
    if (!a || !b)
        return;
    const double distance = pairDistance();
    const double angle = pairAngle();
    const QPointF centre = pairCentre();
    if (!gestures()) {
        // Outside Gesture mode the fingers are only followed, so that a switch
        // to gestures mid-touch reports changes from where the fingers are then.
        _lastDistance = distance;
        _lastAngle = angle;
        _lastCentre = centre;
        return;
    }
    // Until one finger leaves the slop the last values stay as they were, so the first event
    // carries the whole change: a distance that went from 100 to 112 gives a scale of 1.12. After
    // that even small steps are reported.
    if (!_transforming) {
        if (!wandered(a->start, a->point.position, _settings.slop)
            && !wandered(b->start, b->point.position, _settings.slop))
            return;
        _transforming = true;
    }

    // Fingers on the same spot give no usable ratio, so the scale stays 1 and the last distance
    // above zero is kept: 100, 0, 50 reports 0.5 at the last step.
    const double scale = _lastDistance > 0 && distance > 0 ? distance / _lastDistance : 1.0;
    double rotation = angle - _lastAngle;
    // Takes the short way round, above -180 up to 180: from 170 to -170 degrees is -340, which
    // becomes 20.
    while (rotation > 180)
        rotation -= 360;
    while (rotation <= -180)
        rotation += 360;
    const QPointF offset = centre - _lastCentre;
    if (distance > 0)
        _lastDistance = distance;
    _lastAngle = angle;
    _lastCentre = centre;

    // Gives Begin the first time a kind is sent for this pair and Update after that. Each kind has
    // its own flag, so a pan can begin without a zoom.
    const auto phaseOf = [this](Kind kind) {
        const bool begun = _begun[kind];
        _begun[kind] = true;
        return begun ? GestureEvent::Phase::Update : GestureEvent::Phase::Begin;
    };
    if (std::abs(scale - 1) > 1e-12)
        sendGesture(Zoom, phaseOf(Zoom), centre, scale, 0, {});
    if (std::abs(rotation) > 1e-12)
        sendGesture(Rotate, phaseOf(Rotate), centre, 1, rotation, {});
    if (!offset.isNull())
        sendGesture(Pan, phaseOf(Pan), centre, 1, 0, offset);
}

QLineF GestureRecognizer::pairLine() const
{
    // Runs from _pairA to _pairB whatever their order in _points, so the angle cannot flip by 180
    // degrees. A finger that is not found would leave its end at (0, 0), so both must still be
    // tracked.
    QPointF a, b;
    for (const Tracked &t : _points) {
        if (t.point.id == _pairA)
            a = t.point.position;
        else if (t.point.id == _pairB)
            b = t.point.position;
    }
    return QLineF(a, b);
}

QPointF GestureRecognizer::pairCentre() const
{
    return pairLine().center();
}

double GestureRecognizer::pairDistance() const
{
    return pairLine().length();
}

double GestureRecognizer::pairAngle() const
{
    // A second finger straight below the first gives 90, one straight to its right 0.
    const QLineF line = pairLine();
    // y grows downward, so a growing angle turns clockwise on screen.
    return std::atan2(line.dy(), line.dx()) * 180.0 / M_PI;
}

} // namespace kestro
