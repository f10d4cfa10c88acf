#include "DisplayHostedStage.h"

#include "platform/display/Renderer.h"
#include "platform/display/Stage.h"

#include <QPainter>

namespace kestro {

DisplayHostedStage::DisplayHostedStage(std::shared_ptr<Stage> stage) : m_stage(std::move(stage))
{
    if (!m_stage)
        m_stage = std::make_shared<Stage>();
}

DisplayHostedStage::~DisplayHostedStage()
{
    m_stage->setRepaintCallback({});
}

void DisplayHostedStage::paint(QPainter &painter)
{
    m_stage->prepareRender();
    const QRectF area(0, 0, m_stage->stageWidth(), m_stage->stageHeight());
    painter.fillRect(area, QColor::fromRgb(QRgb(m_stage->color() & 0xFFFFFFu)));
    Renderer::render(painter, *m_stage);
    m_stage->markPainted();
}

void DisplayHostedStage::setViewSize(QSizeF pixels)
{
    m_stage->setStageSize(pixels.width(), pixels.height());
}

void DisplayHostedStage::setLogicalSize(double, double, double scale)
{
    m_stage->setScale(scale);
}

void DisplayHostedStage::setChangeNotifier(std::function<void()> notify)
{
    const bool pending = notify && m_stage->needsRepaint();
    m_stage->setRepaintCallback(notify);
    // The stage tells only of the turn from painted to changed; one that is
    // already changed would never be shown.
    if (pending)
        notify();
}

void DisplayHostedStage::pointerPress(QPointF at, int id)
{
    m_stage->handlePointer(Stage::Pointer::Press, id, at);
}

void DisplayHostedStage::pointerMove(QPointF at, int id)
{
    m_stage->handlePointer(Stage::Pointer::Move, id, at);
}

void DisplayHostedStage::pointerRelease(QPointF at, int id)
{
    m_stage->handlePointer(Stage::Pointer::Release, id, at);
}

void DisplayHostedStage::pointerHover(QPointF at)
{
    m_stage->handlePointer(Stage::Pointer::Move, 0, at);
}

void DisplayHostedStage::pointerLeave(QPointF at)
{
    m_stage->handlePointer(Stage::Pointer::Leave, 0, at);
}

template <typename E>
void DisplayHostedStage::deliverAtPoint(E &event)
{
    const QPointF at(event.stageX, event.stageY);
    DisplayObject *target = m_stage->objectUnderPoint(at);
    if (!target)
        target = m_stage.get();
    // Keep the target alive while listeners run; they may remove it.
    const std::shared_ptr<DisplayObject> keep = target->shared_from_this();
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
    m_stage->dispatchEvent(event);
}

} // namespace kestro
