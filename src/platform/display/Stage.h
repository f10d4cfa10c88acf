#pragma once

#include "DisplayObjectContainer.h"
#include "platform/Clock.h"

#include <QHash>
#include <QPointF>

#include <functional>
#include <memory>

namespace kestro {

class MouseEvent;

// The root of the display list. The host gives it its size in window units,
// feeds it pointer input and paints it when needsRepaint() says so (the
// repaint callback tells when that turns true). Its own transform (the
// logical scale) applies to everything under it; pointer positions are in
// window units.
//
// Routing: a press goes to the topmost object under the pointer that takes
// presses, judged by drawn shape (a fill of alpha 0 catches it, an empty area
// passes it on), honouring visible, mouseEnabled and mouseChildren and masks;
// with none, to the stage. Every pointer event bubbles up to the stage, so
// stage listeners see them all. An object may capture a pointer; moves and the
// release of that pointer then go to it until the release.
class Stage : public DisplayObjectContainer {
public:
    enum class Pointer { Press, Move, Release, Leave, Cancel };

    // A press and release closer than this (window units) make a tap.
    static constexpr double TAP_SLOP = 10;
    // Two taps closer in time than this (ms) and within the slop make a double tap.
    static constexpr int DOUBLE_TAP_MS = 400;

    Stage();
    ~Stage() override;

    double stageWidth() const { return _stageWidth; }
    double stageHeight() const { return _stageHeight; }
    // Sends "resize" on the stage when the size changes.
    void setStageSize(double width, double height);

    quint32 color() const { return _color; }
    void setColor(quint32 rgb);

    double frameRate() const { return _frameRate; }
    void setFrameRate(double fps);
    // Ticks "enterFrame" on Clock::instance() at the frame rate until stopped.
    void startFrames();
    void stopFrames();
    bool framesRunning() const { return _frameTimer != 0; }
    // One frame: "enterFrame" to every object on the stage that listens for it, stage last.
    void enterFrame();

    // Pointer input from the host, in window units.
    void handlePointer(Pointer phase, int pointerId, QPointF globalPosition);
    // The object that a press at that point would go to (the stage itself when none).
    DisplayObject *objectUnderPoint(QPointF globalPosition);

    // Null releases it. A capture ends with the pointer's release or cancel.
    void setPointerCapture(int pointerId, DisplayObject *object);
    void releasePointerCapture(int pointerId);
    DisplayObject *pointerCapture(int pointerId) const;
    bool isPointerDown(int pointerId) const { return _pointers.value(pointerId).down; }

    // Whether anything shown changed since markPainted().
    bool needsRepaint() const { return isDirty(); }
    // Called once each time the stage turns from painted to changed.
    void setRepaintCallback(std::function<void()> callback) { _repaintCallback = std::move(callback); }
    // The host calls this after a paint ("render" is sent just before, see prepareRender).
    void markPainted();
    // Sends "render" on the stage: last chance for listeners to change things before a paint.
    void prepareRender();

private:
    friend class DisplayObject;

    // A display object that may die while we hold on to it.
    struct Ref {
        DisplayObject *object = nullptr;
        Lifetime::Watch watch;
        Ref() = default;
        Ref(DisplayObject *o) : object(o), watch(o ? o->watch() : Lifetime::Watch()) {}
        DisplayObject *get() const { return object && !watch.expired() ? object : nullptr; }
    };
    struct PointerState {
        bool down = false;
        bool moved = false;
        QPointF pressAt;
        Ref pressTarget;
        Ref capture;
        Ref hover;
        bool inside = false;
    };
    struct LastTap {
        Ref target;
        QPointF at;
        qint64 time = 0;
        bool valid = false;
    };

    void becameDirty();
    void send(DisplayObject &target, const QString &type, bool bubbles, int pointerId, QPointF global,
              bool buttonDown, DisplayObject *related = nullptr);
    void updateHover(PointerState &state, int pointerId, QPointF global, DisplayObject *now);
    void collectEnterFrame(DisplayObject &object, std::vector<Ref> &out);
    void leave(PointerState &state, int pointerId, QPointF global);

    double _stageWidth = 0;
    double _stageHeight = 0;
    quint32 _color = 0xFFFFFF;
    double _frameRate = 60;
    Clock::TimerId _frameTimer = 0;
    std::function<void()> _repaintCallback;
    QHash<int, PointerState> _pointers;
    QHash<int, LastTap> _lastTaps;
    bool _repaintPending = false;
};

} // namespace kestro
