#pragma once

#include "platform/stage/HostedStage.h"
#include "platform/Clock.h"
#include "platform/Lifetime.h"
#include "platform/input/GestureRecognizer.h"

#include <QTouchEvent>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

namespace kestro {

// The one window of the app: shows a stage, scaled from its logical size to
// the widget's pixels, and turns mouse, touch, wheel and key events into stage
// input (in pixels: the stage's window units; display objects under the
// scaled stage see logical units). The mouse is finger 0; touch points keep
// the platform's ids plus one.
// It repaints at most once per displayed frame, and only after the stage has
// reported a change. F12 is the desktop's two-finger tap: it calls the debug
// overlay toggle, while real two-finger taps go to the stage as gestures.
// The desktop's other stand-ins: the wheel (plain or with Ctrl) pinches, and a
// drag with Shift or Alt held is a second finger turning about the first,
// which stays where the press was.
// While it lives, native text entries are real fields over it.
class StageHost : public QWidget {
    Q_OBJECT

public:
    static constexpr int FRAME_MS = 16;
    // The touch id of the second finger a modifier drag stands in for; no
    // real finger has it.
    static constexpr int STAND_IN_FINGER = -1;

    explicit StageHost(QWidget *parent = nullptr);
    ~StageHost() override;

    void setStage(std::shared_ptr<HostedStage> stage);
    HostedStage *stage() const { return _stage.get(); }

    // The caller's logical size and the scale from logical units to pixels
    // (the configuration's getSize()).
    void setLogicalSize(double width, double height, double scale);
    double logicalWidth() const { return _logicalWidth; }
    double logicalHeight() const { return _logicalHeight; }
    double scale() const { return _scale; }
    // The stage's size in pixels (what the app stores as AppWidth/AppHeight).
    int stageWidth() const { return width(); }
    int stageHeight() const { return height(); }

    QPointF toLogical(QPointF hostPixels) const { return hostPixels / _scale; }
    QPointF toHost(QPointF logical) const { return logical * _scale; }

    // Asks for a repaint in the next displayed frame; many asks, one paint.
    void requestFrame();
    int paintCount() const { return _paintCount; }

    void setDebugOverlayToggle(std::function<void()> toggle) { _debugToggle = std::move(toggle); }
    // Called after every resize with the new size in pixels.
    void setResizeHandler(std::function<void(int width, int height)> handler) { _resizeHandler = std::move(handler); }

    GestureRecognizer &recognizer() { return _recognizer; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    void pushViewSize();
    void toggleDebugOverlay();
    bool handleTouch(QTouchEvent *event);
    void sendKey(QKeyEvent *event, bool down);
    void turnMove(QPointF at);
    void turnRelease();

    std::shared_ptr<HostedStage> _stage;
    GestureRecognizer _recognizer;
    double _logicalWidth = 0;
    double _logicalHeight = 0;
    double _scale = 1;
    bool _logicalGiven = false;
    bool _mouseDown = false;
    QPointF _lastPointer;
    // A modifier drag: the first finger stays at _turnCentre while the
    // pointer plays the second.
    bool _turning = false;
    bool _secondDown = false;
    bool _rotateBegun = false;
    QPointF _turnCentre;
    QPointF _secondAt;
    double _turnAngle = 0;
    bool _framePending = false;
    Clock::TimerId _frameTimer = 0;
    qint64 _lastPaint = -FRAME_MS;
    int _paintCount = 0;
    // The frame is painted into this picture, one pixel per device pixel,
    // and then shown: the renderer may composite an image in bands on all
    // cores, which it cannot do on the window's own surface.
    QImage _frame;
    std::function<void()> _debugToggle;
    std::function<void(int, int)> _resizeHandler;
    Lifetime _lifetime;
};

} // namespace kestro
