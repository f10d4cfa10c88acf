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

#include <algorithm>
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

bool ComponentPlayer::renderComponentToParent(const std::shared_ptr<Component> &component, const QString &id,
                                              const std::shared_ptr<Component> &parent)
{
    const std::shared_ptr<DisplayObject> registered = Components::Instance().find(id);
    if (!registered)
        Logger::Instance().info(QStringLiteral("rendering: ") + id);
    const bool drawn = !showsAlready(*component, id, registered);
    if (drawn)
        component->draw();
    const std::shared_ptr<DisplayObject> display = component->displayObject();
    if (!display)
        return drawn;
    if (!parent) {
        // Moving a child that already is on top would only churn the list.
        if (_canvas->numChildren() == 0 || _canvas->children().back() != display)
            _canvas->addChild(display);
    } else if (const std::shared_ptr<DisplayObject> parentDisplay = parent->displayObject()) {
        DisplayObjectContainer *holder = parentDisplay->asContainer();
        // A child of that name is most often this very one: no search then.
        const bool held = display->parent() == holder && display->name() == id;
        if (holder && !held && !holder->getChildByName(id))
            holder->addChild(display);
    }
    display->setVisible(component->visible());
    return drawn;
}

namespace {

// Whether drawing would leave this entry as it is: its repaint test exact
// and nothing rewritten. A plain geometry value is tested at its 0.5 step,
// so it must lie on one (and be a number, which the map keeps); a raw
// geometry name always repaints and rewrites another entry. Lists, records
// and the like are shared and may change in place unseen.
bool settles(const QString &name, const Value &value)
{
    if (Component::isGeometryName(name)) {
        if (!value.isNumber() || name.startsWith(QLatin1String("raw")))
            return false;
        const double n = value.toNumber();
        return Helper::toPrecision(n, 2) == n;
    }
    switch (value.kind()) {
    case Value::Kind::Undefined:
    case Value::Kind::Null:
    case Value::Kind::Boolean:
    case Value::Kind::Number:
    case Value::Kind::String:
        return true;
    default:
        return false;
    }
}

bool sameName(const QString &a, const QString &b)
{
    // The copies of a map in all frames share their names' text.
    return (a.size() == b.size() && a.constData() == b.constData()) || a == b;
}

// The same entries in the same order, each strictly equal (NaN equals nothing).
bool sameEntries(const Value &map, const std::vector<std::pair<QString, Value>> &values)
{
    const ValueRecord *record = map.recordData();
    if (!record || record->entries().size() != values.size())
        return false;
    const auto &entries = record->entries();
    for (size_t i = 0; i < values.size(); ++i)
        if (!sameName(entries[i].first, values[i].first) || !entries[i].second.strictEquals(values[i].second))
            return false;
    return true;
}

} // namespace

bool ComponentPlayer::showsAlready(const Component &component, const QString &id,
                                   const std::shared_ptr<DisplayObject> &registered) const
{
    // Groups are always drawn: their draw also builds children that lack a display object.
    if (!registered || dynamic_cast<const IContainer *>(&component) || component.needDraw()
        || component.displayObject() != registered)
        return false;
    const auto it = _applied.constFind(id);
    if (it == _applied.constEnd())
        return false;
    const Applied &applied = *it;
    // The very object (not one made since at the same address), untouched.
    if (!applied.settled || applied.display.owner_before(registered) || registered.owner_before(applied.display)
        || registered->revision() != applied.revision || registered->name() != id)
        return false;
    // The values as last applied, in this copy and in the id's last-rendered
    // map (against which a draw would test them).
    const Value *rendered = Components::Instance().findProperties(id);
    return rendered && sameEntries(component.getProperties(), applied.values)
        && sameEntries(*rendered, applied.values);
}

void ComponentPlayer::noteApplied(const Component &component, const QString &id, bool drawn)
{
    const std::shared_ptr<DisplayObject> display = component.displayObject();
    const ValueRecord *record = component.getProperties().recordData();
    if (!display || !record) {
        _applied.remove(id);
        return;
    }
    Applied &applied = _applied[id];
    // Not drawn, the object took only what the player itself does to it
    // (its place in its group, its visibility), and the values stay.
    applied.revision = display->revision();
    if (!drawn)
        return;
    applied.display = display;
    applied.values.assign(record->entries().begin(), record->entries().end());
    applied.settled = std::all_of(applied.values.begin(), applied.values.end(),
                                  [](const auto &entry) { return settles(entry.first, entry.second); });
}

QString ComponentPlayer::renderComponent(const std::shared_ptr<Component> &component,
                                         const std::shared_ptr<Component> &parent)
{
    if (!component)
        return QString();
    const QString id = component->id();
    const bool drawn = renderComponentToParent(component, id, parent);
    _removeableComponents.remove(id);

    std::vector<std::shared_ptr<Component>> children;
    std::vector<QString> ids;
    if (auto *container = dynamic_cast<IContainer *>(component.get())) {
        // A copy: a child's draw must not invalidate the walk.
        children = container->getChildComponents();
        ids.reserve(children.size());
        for (const auto &child : children)
            ids.push_back(renderComponent(child, component));
    }
    if (auto group = std::dynamic_pointer_cast<Group>(component)) {
        reconcileChildren(*group, children, ids);
        return id;
    }
    Components::Instance().addProperties(id, component->getProperties());
    noteApplied(*component, id, drawn);
    return id;
}

void ComponentPlayer::reconcileChildren(const Group &group, const std::vector<std::shared_ptr<Component>> &rendered,
                                        const std::vector<QString> &ids)
{
    const std::shared_ptr<Container> surface = group.container();
    if (!surface)
        return;
    Components &registry = Components::Instance();
    const auto &model = group.getChildComponents();

    const auto takesPart = [&registry](const DisplayObject &child) {
        // Plain pictures (a flattened background) and the clip shape stay put.
        if (!child.asContainer() && !registry.find(child.name()))
            return false;
        return !child.name().contains(DrawingConstants::MASK_NAME);
    };
    // The display list mostly follows the model: a child is first looked
    // for where it stands, the set of all ids made only when that fails.
    QSet<QString> placed;
    bool placedMade = false;
    const auto isPlaced = [&](int i, const QString &name) {
        if (size_t(i) < ids.size() && ids[size_t(i)] == name)
            return true;
        if (!placedMade) {
            placed = QSet<QString>(ids.begin(), ids.end());
            placedMade = true;
        }
        return placed.contains(name);
    };
    // The id of the model's child at i, as rendered when it is the one rendered there.
    const auto modelId = [&](size_t i) {
        return i < rendered.size() && model[i] == rendered[i] ? ids[i] : model[i]->id();
    };
    for (int i = surface->numChildren() - 1; i >= 0; --i) {
        DisplayObject *child = surface->children()[size_t(i)].get();
        if (!takesPart(*child) || isPlaced(i, child->name()))
            continue;
        _removeableComponents.insert(child->name());
        if (registry.find(child->name()))
            surface->removeChild(child);
    }
    int firstOutOfOrder = -1;
    for (int i = surface->numChildren() - 1; i >= 0; --i) {
        const DisplayObject &child = *surface->children()[size_t(i)];
        if (takesPart(child) && i < int(model.size()) && modelId(size_t(i)) != child.name())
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
        _applied.remove(name);
        Logger::Instance().info(QStringLiteral("removing: ") + name);
    }
}

void ComponentPlayer::clear()
{
    Components::Instance().removeAll();
    _applied.clear();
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
