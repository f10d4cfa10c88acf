#include "GestureRecognizer.h"

#include "TouchInputMode.h"
#include "platform/Clock.h"

#include <QLineF>

#include <cmath>

namespace kestro {

namespace {
bool wandered(const QPointF &from, const QPointF &to, double slop)
{
    return std::abs(to.x() - from.x()) > slop || std::abs(to.y() - from.y()) > slop;
}
} // namespace

GestureRecognizer::Tracked *GestureRecognizer::find(int id)
{
    for (Tracked &t : m_points)
        if (t.point.id == id)
            return &t;
    return nullptr;
}

QList<TouchPoint> GestureRecognizer::activePoints() const
{
    QList<TouchPoint> points;
    for (const Tracked &t : m_points)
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
    if (m_points.empty()) {
        m_sequenceFingers = 0;
        m_tapStart = now;
        m_tapCandidate = false;
    }
    ++m_sequenceFingers;
    m_points.push_back({TouchPoint{id, stagePosition, TouchPoint::State::Pressed, now}, stagePosition, now});

    const bool primary = m_points.size() == 1 && m_primaryId == -1;
    if (primary) {
        m_primaryId = id;
        if (m_pointerSink)
            m_pointerSink(PointerPhase::Press, stagePosition, id);
    }
    sendTouch(TouchEvent::TOUCH_BEGIN, m_points.back().point);

    if (m_sequenceFingers == 2 && m_points.size() == 2) {
        const Tracked &first = m_points.front();
        m_tapCandidate = now - m_tapStart <= m_settings.tapMaxMs
            && !wandered(first.start, first.point.position, m_settings.slop);
        m_tapAt = (first.point.position + stagePosition) / 2;
    } else if (m_sequenceFingers > 2) {
        m_tapCandidate = false;
    }
    if (m_points.size() >= 2 && !m_pairActive)
        formPair();
}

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
            pairMoved = pairMoved || (m_pairActive && (p.id == m_pairA || p.id == m_pairB));
    if (pairMoved && m_pairActive)
        trackPair();
    for (const TouchPoint &p : points)
        if (p.state == TouchPoint::State::Released)
            release(p.id, p.position);
}

void GestureRecognizer::move(int id, QPointF stagePosition)
{
    if (moveOne(id, stagePosition) && m_pairActive && (id == m_pairA || id == m_pairB))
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
    if (wandered(t->start, stagePosition, m_settings.slop))
        m_tapCandidate = false;
    const TouchPoint point = t->point;

    if (id == m_primaryId && m_pointerSink)
        m_pointerSink(PointerPhase::Move, stagePosition, id);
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
    if (wandered(t->start, stagePosition, m_settings.slop))
        m_tapCandidate = false;
    const TouchPoint point = t->point;

    if (m_pairActive && (id == m_pairA || id == m_pairB)) {
        trackPair();
        endPair(pairCentre());
    }
    sendTouch(TouchEvent::TOUCH_END, point);
    if (id == m_primaryId) {
        // The pointer stays with its finger: no other finger takes it over
        // until every finger has been lifted.
        m_primaryId = -2;
        if (m_pointerSink)
            m_pointerSink(PointerPhase::Release, stagePosition, id);
    }
    // A sink may have fed more points; look the finger up again.
    for (auto it = m_points.begin(); it != m_points.end(); ++it) {
        if (it->point.id == id) {
            m_points.erase(it);
            break;
        }
    }
    if (m_points.size() >= 2 && !m_pairActive)
        formPair();
    if (m_points.empty()) {
        m_primaryId = -1;
        const bool tap = m_tapCandidate && m_sequenceFingers == 2 && now - m_tapStart <= m_settings.tapMaxMs;
        m_tapCandidate = false;
        if (tap && gestures()) {
            GestureEvent event(QString::fromLatin1(GestureEvent::GESTURE_TWO_FINGER_TAP), GestureEvent::Phase::All, m_tapAt);
            if (m_gestureSink)
                m_gestureSink(event);
        }
    }
}

void GestureRecognizer::cancel()
{
    if (m_pairActive)
        endPair(pairCentre());
    const std::vector<Tracked> points = std::move(m_points);
    m_points.clear();
    m_tapCandidate = false;
    const int primary = m_primaryId;
    m_primaryId = -1;
    for (const Tracked &t : points) {
        sendTouch(TouchEvent::TOUCH_END, t.point);
        if (t.point.id == primary && m_pointerSink)
            m_pointerSink(PointerPhase::Cancel, t.point.position, t.point.id);
    }
}

void GestureRecognizer::sendTouch(const char *type, const TouchPoint &point)
{
    if (!m_touchSink || TouchInputMode::mode() != TouchInputMode::Mode::TouchPoint)
        return;
    TouchEvent event(QString::fromLatin1(type), point.id, point.position, point.id == m_primaryId);
    event.timestamp = point.timestamp;
    m_touchSink(event);
}

void GestureRecognizer::sendGesture(Kind kind, GestureEvent::Phase phase, QPointF at, double scale, double rotation,
                                    QPointF offset)
{
    static const char *const types[KindCount] = {GestureEvent::GESTURE_ZOOM, GestureEvent::GESTURE_ROTATE,
                                                 GestureEvent::GESTURE_PAN};
    GestureEvent event(QString::fromLatin1(types[kind]), phase, at);
    event.scaleX = event.scaleY = scale;
    event.rotation = rotation;
    event.offsetX = offset.x();
    event.offsetY = offset.y();
    if (m_gestureSink)
        m_gestureSink(event);
}

void GestureRecognizer::formPair()
{
    m_pairActive = true;
    m_pairA = m_points[0].point.id;
    m_pairB = m_points[1].point.id;
    m_transforming = false;
    for (bool &b : m_begun)
        b = false;
    m_lastDistance = pairDistance();
    m_lastAngle = pairAngle();
    m_lastCentre = pairCentre();
    // Movement counts from here, so fingers that were already down (the pair
    // re-formed after a third finger lifted) start afresh.
    m_points[0].start = m_points[0].point.position;
    m_points[1].start = m_points[1].point.position;
}

void GestureRecognizer::endPair(QPointF at)
{
    m_pairActive = false;
    m_transforming = false;
    for (int kind = 0; kind < KindCount; ++kind) {
        if (m_begun[kind]) {
            m_begun[kind] = false;
            sendGesture(Kind(kind), GestureEvent::Phase::End, at, 1, 0, {});
        }
    }
}

void GestureRecognizer::trackPair()
{
    const Tracked *a = find(m_pairA);
    const Tracked *b = find(m_pairB);
    if (!a || !b)
        return;
    const double distance = pairDistance();
    const double angle = pairAngle();
    const QPointF centre = pairCentre();
    if (!gestures()) {
        // Outside Gesture mode the fingers are only followed, so that a switch
        // to gestures mid-touch reports changes from where the fingers are then.
        m_lastDistance = distance;
        m_lastAngle = angle;
        m_lastCentre = centre;
        return;
    }
    if (!m_transforming) {
        if (!wandered(a->start, a->point.position, m_settings.slop)
            && !wandered(b->start, b->point.position, m_settings.slop))
            return;
        m_transforming = true;
    }

    const double scale = m_lastDistance > 0 && distance > 0 ? distance / m_lastDistance : 1.0;
    double rotation = angle - m_lastAngle;
    while (rotation > 180)
        rotation -= 360;
    while (rotation <= -180)
        rotation += 360;
    const QPointF offset = centre - m_lastCentre;
    if (distance > 0)
        m_lastDistance = distance;
    m_lastAngle = angle;
    m_lastCentre = centre;

    const auto phaseOf = [this](Kind kind) {
        const bool begun = m_begun[kind];
        m_begun[kind] = true;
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
    QPointF a, b;
    for (const Tracked &t : m_points) {
        if (t.point.id == m_pairA)
            a = t.point.position;
        else if (t.point.id == m_pairB)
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
    const QLineF line = pairLine();
    // y grows downward, so a growing angle turns clockwise on screen.
    return std::atan2(line.dy(), line.dx()) * 180.0 / M_PI;
}

} // namespace kestro
