/*
 * Adapts a shared Stage to the host's interface: sizes, scale and pointer input are passed on to
 * it, and painting draws it through Renderer. Changes travel the other way, through the stage's
 * repaint callback to the host's notifier. Touch and gesture events are first aimed at an object,
 * while keys are dispatched on the stage itself.
 */
#include "DisplayHostedStage.h"

#include "platform/display/Renderer.h"
#include "platform/display/Stage.h"

#include <QPainter>

namespace kestro {

DisplayHostedStage::DisplayHostedStage(std::shared_ptr<Stage> stage) : _stage(std::move(stage))
{
    // The other methods use _stage unchecked, so a null one is replaced by an empty stage.
    if (!_stage)
        _stage = std::make_shared<Stage>();
}

DisplayHostedStage::~DisplayHostedStage()
{
    // The stage is shared and may outlive this object; its callback must not reach a host that is
    // gone.
    _stage->setRepaintCallback({});
}

void DisplayHostedStage::paint(QPainter &painter)
{
    _stage->prepareRender();
    const QRectF area(0, 0, _stage->stageWidth(), _stage->stageHeight());
    // The mask keeps red, green and blue only: 0x80336699 paints as opaque 0x336699.
    painter.fillRect(area, QColor::fromRgb(QRgb(_stage->color() & 0xFFFFFFu)));
    Renderer::render(painter, *_stage);
    // Marked last, once everything is drawn; until then the stage counts as changed and would not
    // announce further changes.
    _stage->markPainted();
}

void DisplayHostedStage::setViewSize(QSizeF pixels)
{
    _stage->setStageSize(pixels.width(), pixels.height());
}

// Only the scale matters here; the stage takes its size from setViewSize.
void DisplayHostedStage::setLogicalSize(double, double, double scale)
{
    _stage->setScale(scale);
}

void DisplayHostedStage::setChangeNotifier(std::function<void()> notify)
{
    // Read before the callback is installed; an empty notifier makes it false, so it is never
    // called below.
    const bool pending = notify && _stage->needsRepaint();
    _stage->setRepaintCallback(notify);
    // The stage tells only of the turn from painted to changed; one that is
    // already changed would never be shown.
    if (pending)
        notify();
}

void DisplayHostedStage::pointerPress(QPointF at, int id)
{
    _stage->handlePointer(Stage::Pointer::Press, id, at);
}

void DisplayHostedStage::pointerMove(QPointF at, int id)
{
    _stage->handlePointer(Stage::Pointer::Move, id, at);
}

void DisplayHostedStage::pointerRelease(QPointF at, int id)
{
    _stage->handlePointer(Stage::Pointer::Release, id, at);
}

// Sent as a move of pointer 0, just as pointerMove does for id 0.
void DisplayHostedStage::pointerHover(QPointF at)
{
    _stage->handlePointer(Stage::Pointer::Move, 0, at);
}

void DisplayHostedStage::pointerLeave(QPointF at)
{
    _stage->handlePointer(Stage::Pointer::Leave, 0, at);
}

template <typename E>
void DisplayHostedStage::deliverAtPoint(E &event)
{
    const QPointF at(event.stageX, event.stageY);
    DisplayObject *target = _stage->objectUnderPoint(at);
    // Where no object is hit the stage is the target, so its listeners still get the event.
    if (!target)
        target = _stage.get();
    // Keep the target alive while listeners run; they may remove it.
    const std::shared_ptr<DisplayObject> keep = target->shared_from_this();
    // Only the local position is rewritten for the target; stageX and stageY stay in stage pixels.
    const QPointF local = target->globalToLocal(at);
    event.localX = local.x();
    event.localY = local.y();
    target->dispatchEvent(event);
}

void DisplayHostedStage::touch(TouchEvent &event)
{
    deliverAtPoint(event);
}

void DisplayHostedStage::gesture(GestureEvent &event)
{
    deliverAtPoint(event);
}

void DisplayHostedStage::key(KeyboardEvent &event)
{
    _stage->dispatchEvent(event);
}

} // namespace kestro
