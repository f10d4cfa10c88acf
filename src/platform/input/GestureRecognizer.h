#pragma once

#include "GestureEvent.h"
#include "TouchEvent.h"
#include "TouchPoint.h"

#include <QLineF>
#include <QList>
#include <QPointF>

#include <functional>
#include <vector>

namespace kestro {

// Turns raw finger presses, moves and releases into what the display list
// consumes: the pointer (driven by the first finger down, whatever the mode),
// per-finger touch events (TouchPoint mode) and two-finger gestures (Gesture
// mode): zoom, rotate and pan while two fingers move, and the two-finger tap.
// It needs no window: the stage host feeds it, and tests feed exact sequences.
// Times come from Clock::instance() when each point is fed.
class GestureRecognizer {
public:
    enum class PointerPhase { Press, Move, Release, Cancel };
    using PointerSink = std::function<void(PointerPhase phase, QPointF stagePosition, int id)>;
    using TouchSink = std::function<void(TouchEvent &event)>;
    using GestureSink = std::function<void(GestureEvent &event)>;

    struct Settings {
        // Distance (stage units) a finger may wander and still be tapping; two
        // fingers must move more than this before a transform gesture starts.
        double slop = 12;
        // Longest two-finger tap, from the first press to the last release.
        int tapMaxMs = 400;
    };

    GestureRecognizer() = default;
    explicit GestureRecognizer(Settings settings) : _settings(settings) {}

    void setPointerSink(PointerSink sink) { _pointerSink = std::move(sink); }
    void setTouchSink(TouchSink sink) { _touchSink = std::move(sink); }
    void setGestureSink(GestureSink sink) { _gestureSink = std::move(sink); }
    const Settings &settings() const { return _settings; }
    void setSettings(Settings settings) { _settings = settings; }

    void press(int id, QPointF stagePosition);
    void move(int id, QPointF stagePosition);
    void release(int id, QPointF stagePosition);
    // Lifts every finger without a tap (the system took the touches away).
    void cancel();
    void feed(const TouchPoint &point);
    // Everything that changed in one input frame (one QTouchEvent): presses
    // first, then the moves, read as one step of the gesture, then releases.
    void feedFrame(const QList<TouchPoint> &points);

    int activeCount() const { return int(_points.size()); }
    // The id of the finger that drives the pointer, or -1.
    int primaryId() const { return _primaryId; }
    QList<TouchPoint> activePoints() const;

private:
    struct Tracked {
        TouchPoint point;
        QPointF start;
        qint64 startTime;
    };
    enum Kind { Zoom, Rotate, Pan, KindCount };

    Tracked *find(int id);
    bool moveOne(int id, QPointF stagePosition);
    void sendTouch(const char *type, const TouchPoint &point);
    void sendGesture(Kind kind, GestureEvent::Phase phase, QPointF at, double scale, double rotation, QPointF offset);
    void formPair();
    void endPair(QPointF at);
    void trackPair();
    // The line from the pair's first finger to its second.
    QLineF pairLine() const;
    QPointF pairCentre() const;
    double pairDistance() const;
    double pairAngle() const;
    bool gestures() const;

    Settings _settings;
    PointerSink _pointerSink;
    TouchSink _touchSink;
    GestureSink _gestureSink;

    std::vector<Tracked> _points; // in order of pressing
    int _primaryId = -1;

    // The two fingers of the current two-finger gesture.
    bool _pairActive = false;
    int _pairA = -1;
    int _pairB = -1;
    bool _transforming = false;
    bool _begun[KindCount] = {false, false, false};
    double _lastDistance = 0;
    double _lastAngle = 0;
    QPointF _lastCentre;

    // Two-finger tap candidate: both fingers down, neither wandered.
    bool _tapCandidate = false;
    qint64 _tapStart = 0;
    QPointF _tapAt;
    int _sequenceFingers = 0; // fingers pressed since all were up
};

} // namespace kestro
