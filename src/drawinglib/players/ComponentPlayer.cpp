#include "ComponentPlayer.h"

#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/common/DrawingConstants.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/components/IContainer.h"
#include "drawinglib/graphics/Container.h"
#include "drawinglib/managers/Components.h"
#include "drawinglib/events/PlayerEvent.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Renderer.h"
#include "platform/display/Sprite.h"

#include <QElapsedTimer>
#include <QPainter>

#include <cmath>

namespace kestro {

ComponentPlayer::ComponentPlayer(std::shared_ptr<Story> story)
    : _story(std::move(story)), _canvas(std::make_shared<Sprite>())
{
    Components::Instance().removeAll();
}

ComponentPlayer::~ComponentPlayer()
{
    if (_playInterval)
        Helper::cancel(_playInterval);
    _lifetime.end();
}

// ---- frame list ------------------------------------------------------------

bool ComponentPlayer::hasFrame(int index) const
{
    return index >= 0 && index < int(_frames.size()) && _frames[size_t(index)];
}

std::shared_ptr<Frame> ComponentPlayer::currentFrame() const
{
    return _frameNumber < _frames.size() ? _frames[_frameNumber] : nullptr;
}

void ComponentPlayer::addFrames(unsigned start, const std::vector<std::shared_ptr<Frame>> &frames)
{
    if (_frames.size() < start + frames.size())
        _frames.resize(start + frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        _frames[start + i] = frames[i];
}

void ComponentPlayer::addFrame(unsigned index, const std::shared_ptr<Frame> &frame)
{
    const size_t at = std::min<size_t>(index, _frames.size());
    _frames.insert(_frames.begin() + std::ptrdiff_t(at), frame);
}

void ComponentPlayer::removeFrame(unsigned position)
{
    // A position outside the list would erase past its end.
    if (position < 1 || position > _frames.size())
        return;
    _frames.erase(_frames.begin() + std::ptrdiff_t(position - 1));
}

// ---- rendering -------------------------------------------------------------

void ComponentPlayer::renderFrame(unsigned index)
{
    QElapsedTimer took;
    took.start();
    if (!hasFrame(int(index))) {
        Logger::Instance().error(QStringLiteral("Frame %1 not available.").arg(qulonglong(index) + 1));
    } else {
        _removeableComponents.clear();
        _frameNumber = index;
        // Held here: a component's draw may not drop the frame under us.
        const std::shared_ptr<Frame> frame = _frames[index];
        const std::vector<std::shared_ptr<Component>> roots = frame->components();
        for (const auto &root : roots)
            renderComponent(root, nullptr);
        removeUnusedComponents();
    }
    Logger::Instance().info(QStringLiteral("Frame: %1: %2").arg(_frameNumber).arg(took.elapsed()));
}

void ComponentPlayer::renderComponentToParent(const std::shared_ptr<Component> &component,
                                              const std::shared_ptr<Component> &parent)
{
    Components &registry = Components::Instance();
    if (!registry.find(component->id()))
        Logger::Instance().info(QStringLiteral("rendering: ") + component->id());
    component->draw();
    const std::shared_ptr<DisplayObject> display = component->displayObject();
    if (!display)
        return;
    if (!parent) {
        // Moving a child that already is on top would only churn the list.
        if (_canvas->numChildren() == 0 || _canvas->children().back() != display)
            _canvas->addChild(display);
    } else if (const std::shared_ptr<DisplayObject> parentDisplay = parent->displayObject()) {
        DisplayObjectContainer *holder = parentDisplay->asContainer();
        if (holder && !holder->getChildByName(component->id()))
            holder->addChild(display);
    }
    display->setVisible(component->visible());
}

void ComponentPlayer::renderComponent(const std::shared_ptr<Component> &component,
                                      const std::shared_ptr<Component> &parent)
{
    if (!component)
        return;
    renderComponentToParent(component, parent);
    _removeableComponents.remove(component->id());

    QSet<QString> placed;
    if (auto *container = dynamic_cast<IContainer *>(component.get())) {
        // A copy: a child's draw must not invalidate the walk.
        const std::vector<std::shared_ptr<Component>> children = container->getChildComponents();
        for (const auto &child : children) {
            renderComponent(child, component);
            placed.insert(child->id());
        }
    }
    if (std::dynamic_pointer_cast<Group>(component)) {
        reconcileChildren(component, placed);
        return;
    }
    Components::Instance().addProperties(component->id(), component->getProperties());
}

void ComponentPlayer::reconcileChildren(const std::shared_ptr<Component> &component, const QSet<QString> &placed)
{
    auto group = std::static_pointer_cast<Group>(component);
    const std::shared_ptr<Container> surface = group->container();
    if (!surface)
        return;
    Components &registry = Components::Instance();
    const auto &model = group->getChildComponents();

    const auto takesPart = [&registry](const DisplayObject &child) {
        // Plain pictures (a flattened background) and the clip shape stay put.
        if (!child.asContainer() && !registry.find(child.name()))
            return false;
        return !child.name().contains(DrawingConstants::MASK_NAME);
    };
    for (int i = surface->numChildren() - 1; i >= 0; --i) {
        const std::shared_ptr<DisplayObject> child = surface->childAt(i);
        if (!takesPart(*child) || placed.contains(child->name()))
            continue;
        _removeableComponents.insert(child->name());
        if (registry.find(child->name()))
            surface->removeChild(child.get());
    }
    int firstOutOfOrder = -1;
    for (int i = surface->numChildren() - 1; i >= 0; --i) {
        const std::shared_ptr<DisplayObject> child = surface->childAt(i);
        if (takesPart(*child) && i < int(model.size()) && model[size_t(i)]->id() != child->name())
            firstOutOfOrder = i;
    }
    if (firstOutOfOrder >= 0) {
        while (surface->numChildren() > firstOutOfOrder)
            surface->removeChildAt(surface->numChildren() - 1);
        for (size_t k = size_t(firstOutOfOrder); k < model.size(); ++k)
            if (const std::shared_ptr<DisplayObject> display = model[k]->displayObject())
                surface->addChild(display);
    }
    // The clip goes last, so that it stays on top and survives a rebuilt
    // tail; it is made again only when it is missing or of another size.
    if (surface->clipContent) {
        const std::shared_ptr<DisplayObject> clip = surface->mask();
        const bool onTop = clip && surface->numChildren() > 0 && surface->children().back() == clip;
        const QRectF box = clip ? clip->getBounds(surface.get()) : QRectF();
        if (!onTop || box.width() != std::trunc(surface->declaredWidth()) ||
            box.height() != std::trunc(surface->declaredHeight()))
            surface->draw(surface->declaredWidth(), surface->declaredHeight());
    }
}

void ComponentPlayer::removeUnusedComponents()
{
    Components &registry = Components::Instance();
    for (const QString &name : std::as_const(_removeableComponents)) {
        registry.removeByID(name);
        Logger::Instance().info(QStringLiteral("removing: ") + name);
    }
}

void ComponentPlayer::clear()
{
    Components::Instance().removeAll();
    _canvas->removeChildren();
}

// ---- playing ---------------------------------------------------------------

void ComponentPlayer::play()
{
    // One pending step only: a second play would leave an uncancellable one.
    if (_isPlaying)
        return;
    PlayerEvent event(PlayerEvent::PLAY, 0);
    _eventDispatcher.dispatchEvent(event);
    _isPlaying = true;
    Logger::Instance().info(QStringLiteral("Player Started."));
    continuePlay();
}

void ComponentPlayer::continuePlay()
{
    const int period = int(Configuration::Instance().getProperty(QStringLiteral("PlaySpeed")).toNumber());
    _playInterval = Helper::sleep(std::max(0, period), [this] { nextFrame(); }, _lifetime.watch());
}

void ComponentPlayer::nextFrame()
{
    _playInterval = 0;
    if (!_isPlaying)
        return;
    const unsigned next = hasFrame(int(_frameNumber) + 1) ? _frameNumber + 1 : 0;
    renderFrame(next);
    _frameNumber = next;
    PlayerEvent event(PlayerEvent::CHANGE, int(next));
    _eventDispatcher.dispatchEvent(event);
    if (_isPlaying && !_playInterval)
        continuePlay();
}

void ComponentPlayer::stop()
{
    if (!_isPlaying)
        return;
    if (_playInterval)
        Helper::cancel(_playInterval);
    _playInterval = 0;
    _isPlaying = false;
    renderFrame(_frameNumber);
    PlayerEvent event(PlayerEvent::STOP, int(_frameNumber));
    _eventDispatcher.dispatchEvent(event);
    Logger::Instance().info(QStringLiteral("Player Stopped."));
}

void ComponentPlayer::changeFrame(int index)
{
    if (index == int(_frameNumber))
        return;
    PlayerEvent event(PlayerEvent::CHANGE, index);
    _eventDispatcher.dispatchEvent(event);
}

// ---- pictures --------------------------------------------------------------

void ComponentPlayer::renderFrameAsImage(int index, double scale, ImageCallback callback)
{
    renderFrame(unsigned(std::max(0, index)));
    Helper::sleep(
        100,
        [this, scale, callback = std::move(callback)] {
            if (callback)
                callback(renderAsImage(scale));
        },
        _lifetime.watch());
}

QImage ComponentPlayer::renderAsImage(double scale) const
{
    std::shared_ptr<Group> base;
    if (const std::shared_ptr<Frame> frame = currentFrame())
        if (!frame->components().empty())
            if (auto root = std::dynamic_pointer_cast<Group>(frame->components().front()))
                if (!root->getChildComponents().empty())
                    base = std::dynamic_pointer_cast<Group>(root->getChildComponents().front());
    if (!base)
        return {};
    QTransform holderTransform;
    QPointF origin;
    if (const DisplayObjectContainer *holder = _canvas->parent()) {
        holderTransform = holder->transformMatrix();
        origin = QPointF(std::ceil(holder->x()), std::ceil(holder->y()));
    }
    // A page the view never placed has no position yet: it stands at 0, 0.
    const auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
    origin += QPointF(finite(base->left()), finite(base->top()));
    const double width = std::trunc(base->width());
    const double height = std::trunc(base->height());
    if (!(width >= 1 && height >= 1) || width > DrawingSurface::MAX_SIZE || height > DrawingSurface::MAX_SIZE)
        return {};
    QImage page = Renderer::snapshot(*_canvas, QSize(int(width + origin.x()), int(height + origin.y())),
                                     Qt::white, holderTransform, true);
    QImage cut = Helper::cropImage(page, origin, width, height);
    if (scale == 1)
        return cut;
    const int scaledW = int(std::trunc(cut.width() * scale));
    const int scaledH = int(std::trunc(cut.height() * scale));
    if (scaledW < 1 || scaledH < 1)
        return {};
    QImage scaled(scaledW, scaledH, QImage::Format_ARGB32_Premultiplied);
    scaled.fill(Qt::transparent);
    QPainter painter(&scaled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(0, 0, scaledW, scaledH), cut);
    return scaled;
}

} // namespace kestro
