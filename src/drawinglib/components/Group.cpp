/*
 * Keeps an ordered list of child components beside the group's own property map and mirrors it on
 * a Container, the group's display object. Additions and removals reach the list first and the
 * Container only if one is remembered, so a group can be built, copied and edited before it is
 * drawn. draw() finds or makes that Container and then draws the children that have no display
 * object yet. A width or height change may scale the whole subtree. For storage, buildFromStored()
 * and writeMembers() recurse through the children, and the list, not the map's `children` entry,
 * is what gets written.
 */
#include "Group.h"

#include "ComponentFactory.h"
#include "Text.h"

#include "applib/managers/Logger.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/common/DrawingConstants.h"
#include "drawinglib/common/PropertyNames.h"
#include "drawinglib/graphics/Container.h"
#include "drawinglib/managers/Components.h"
#include "drawinglib/utilities/DrawingHelper.h"

#include <cmath>

namespace kestro {

std::shared_ptr<Component> Group::getChildComponent(const QString &id) const
{
    for (const auto &child : _components)
        if (child->id() == id)
            return child;
    return nullptr;
}

std::shared_ptr<Component> Group::getChildComponentAtIndex(int index) const
{
    if (index < 0 || index >= int(_components.size()))
        return nullptr;
    return _components[size_t(index)];
}

void Group::addChildComponent(const std::shared_ptr<Component> &child)
{
    if (!child)
        return;
    // Needs the group itself to be owned by a shared_ptr, so children cannot be added from a
    // constructor. The parent link and the list entry are made even when the group has no surface
    // yet.
    child->setParent(std::static_pointer_cast<Group>(sharedComponent()));
    _components.push_back(child);
    auto surface = container();
    if (!surface)
        return;
    const std::shared_ptr<DisplayObject> display = child->getComponent();
    // The look-up by name keeps a display object that is already on this surface from being added
    // twice, since copies of a component share one.
    if (display && !surface->getChildByName(display->name()))
        surface->addChild(display);
}

void Group::removeChildComponent(const std::shared_ptr<Component> &child)
{
    if (!child)
        return;
    const QString id = child->id();
    // Matches by id, not by pointer, so a copy of the child serves as well. The search runs from
    // the end: with duplicate ids the last one goes, while getChildComponent() returns the first.
    for (auto it = _components.rbegin(); it != _components.rend(); ++it) {
        if ((*it)->id() == id) {
            // A reverse iterator's base() points one past its element. With three children and a
            // match at index 2, it.base() is the end and std::next(it).base() is index 2, the one
            // to erase.
            _components.erase(std::next(it).base());
            break;
        }
    }
    auto surface = container();
    if (!surface)
        return;
    const std::shared_ptr<DisplayObject> display = child->displayObject();
    if (display)
        if (DisplayObject *shown = surface->getChildByName(display->name()))
            surface->removeChild(shown);
}

void Group::removeChildComponentByIndex(int index)
{
    if (index < 0 || index >= int(_components.size()))
        return;
    // Held by its own pointer because erase() drops the list's reference, and the child is still
    // needed to find its display object.
    const std::shared_ptr<Component> child = _components[size_t(index)];
    _components.erase(_components.begin() + index);
    auto surface = container();
    const std::shared_ptr<DisplayObject> display = child->displayObject();
    if (surface && display)
        if (DisplayObject *shown = surface->getChildByName(display->name()))
            surface->removeChild(shown);
}

std::shared_ptr<Group> Group::createFromComponents(const std::vector<std::shared_ptr<Component>> &components)
{
    const Value box = DrawingHelper::findMinMaxOfComponents(components);
    const double minX = box.get(QStringLiteral("minX")).toNumber();
    const double minY = box.get(QStringLiteral("minY")).toNumber();
    const double maxX = box.get(QStringLiteral("maxX")).toNumber();
    const double maxY = box.get(QStringLiteral("maxY")).toNumber();
    auto group = std::make_shared<Group>();
    // Must come before the geometry is set, because create() lays the catalogue defaults over the
    // map.
    group->create();
    group->setProperty(PropertyNames::RAW_WIDTH, maxX - minX + 10);
    group->setProperty(PropertyNames::RAW_HEIGHT, maxY - minY + 10);
    group->setProperty(PropertyNames::RAW_LEFT, minX - 5);
    group->setProperty(PropertyNames::RAW_TOP, minY - 5);
    for (const auto &component : components) {
        // Turns the position into one relative to the group, with a margin of 5 on each side. For
        // contents from x 100 to 200 the group gets left 95 and width 110, and a component at 100
        // moves to 5, so 95 + 5 keeps it in place.
        component->setProperty(PropertyNames::RAW_LEFT, component->left() - minX + 5);
        component->setProperty(PropertyNames::RAW_TOP, component->top() - minY + 5);
        group->addChildComponent(component);
    }
    return group;
}

std::shared_ptr<Container> Group::container() const
{
    // Casts the remembered display object without a registry look-up; null before the group has
    // one, or when it is not a Container. Callers test for that.
    return std::dynamic_pointer_cast<Container>(_component);
}

void Group::showBounds(double scale)
{
    auto surface = container();
    if (!surface)
        return;
    surface->drawBounds(scale);
    // Draws the bounds of the enclosing containers too, going outwards until the base group, a
    // parent that is not a Container, or the top.
    for (DisplayObjectContainer *up = surface->parent(); up; up = up->parent()) {
        auto *enclosing = dynamic_cast<Container *>(up);
        if (!enclosing || enclosing->name() == DrawingConstants::BASE_GROUP)
            break;
        enclosing->drawBounds(scale);
    }
}

void Group::setProperty(const QString &name, const Value &value, bool apply)
{
    // Read before the base call overwrites it: the old size is needed for the scaling ratio and to
    // tell a real change from the same value set again.
    const Value old = _properties.get(name);
    Component::setProperty(name, value, apply);
    if ((name == PropertyNames::WIDTH || name == PropertyNames::HEIGHT) && !old.looseEquals(value)) {
        if (Helper::toBoolean(_properties.get(PropertyNames::RESIZE_CHILDREN)))
            applySizeProperty(name, old.toNumber(), value.toNumber(), apply);
        if (apply) {
            if (auto surface = container()) {
                surface->clipContent = Helper::toBoolean(_properties.get(PropertyNames::CLIP));
                surface->draw(width(), height(), true);
            }
        }
    }
    if (apply && _needDraw && !_isBuilding)
        redraw();
}

void Group::applySizeProperty(const QString &name, double oldSize, double newSize, bool apply)
{
    // Going from 100 to 150 gives 1.5, so a child at left 20 with width 40 ends at left 30 with
    // width 60. A direct Text child is only moved and keeps its size.
    const double ratio = newSize / oldSize;
    // From a size of 0 or NaN there is no ratio: scaling would write NaN or
    // Infinity into every child and from there into the stored kest.
    if (!std::isfinite(ratio))
        return;
    const QString &position = name == PropertyNames::WIDTH ? PropertyNames::LEFT : PropertyNames::TOP;
    for (const auto &child : _components) {
        applySizeRatioPropertyOnComponent(child, position, ratio, apply);
        if (std::dynamic_pointer_cast<Text>(child))
            continue;
        applySizeRatioPropertyOnComponent(child, name, ratio, apply);
    }
}

void Group::applySizeRatioPropertyOnComponent(const std::shared_ptr<Component> &component, const QString &key,
                                              double ratio, bool apply)
{
    const double scaled = component->getProperty(key).toNumber() * ratio;
    auto group = std::dynamic_pointer_cast<Group>(component);
    // A child without the entry (the page has no left or top until placed)
    // keeps it missing: NaN must never reach a stored kest.
    if (std::isfinite(scaled)) {
        // The raw names do not match the width and height test in setProperty(), so a nested group
        // does not start a scaling of its own on top of the recursion below.
        if (group && key == PropertyNames::WIDTH)
            component->setProperty(PropertyNames::RAW_WIDTH, scaled, apply);
        else if (group && key == PropertyNames::HEIGHT)
            component->setProperty(PropertyNames::RAW_HEIGHT, scaled, apply);
        else
            component->setProperty(key, scaled, apply);
        if (apply)
            component->draw();
    }
    // Passes the same ratio down to the nested children, also when this group's own entry was
    // missing and left alone.
    if (group)
        for (const auto &child : group->_components)
            applySizeRatioPropertyOnComponent(child, key, ratio, apply);
}

std::shared_ptr<Container> Group::createSurface() const
{
    return std::make_shared<Container>();
}

void Group::draw()
{
    // The last hook runs only on a newly made surface, which createSurface() produced; that is
    // what makes the static_cast to Container valid. An override of createSurface() must return a
    // Container.
    drawSurface([this] { return createSurface(); }, {}, [this](const std::shared_ptr<DisplayObject> &made) {
        auto &surface = static_cast<Container &>(*made);
        surface.clipContent = Helper::toBoolean(_properties.get(PropertyNames::CLIP));
        surface.draw(width(), height());
    });
    auto surface = container();
    if (!surface)
        return;
    for (const auto &child : _components) {
        // Children whose display object is already registered are passed over; the others are
        // drawn and attached in list order.
        if (child->getComponent())
            continue;
        child->draw();
        if (const std::shared_ptr<DisplayObject> display = child->displayObject())
            surface->addChild(display);
    }
}

void Group::redraw()
{
    auto surface = container();
    if (!surface)
        return;
    const double w = surface->declaredWidth();
    const double h = surface->declaredHeight();
    // Written as a negated test so that a NaN size also returns here, before the old background is
    // cleared.
    if (!(w > 0 && h > 0))
        return;
    surface->graphics().clear();
    surface->graphics().beginFill(_properties.get(PropertyNames::GROUP_BACKGROUND_COLOR).toUInt(),
                                  _properties.get(PropertyNames::GROUP_BACKGROUND_ALPHA).toNumber());
    surface->graphics().drawRect(-2, -2, w + 2, h + 2);
    surface->graphics().endFill();
}

Value Group::copyMap() const
{
    // The stored children list is never read or changed (the writer writes the
    // current children in its place), so copies share it instead of
    // duplicating the whole stored subtree at every level.
    Value map = Value::record();
    // Entries are set in their original order, so the copy is written out in the same order as its
    // source.
    for (const auto &[name, value] : _properties.recordData()->entries())
        map.set(name, name == PropertyNames::CHILDREN ? value : value.deepCopy());
    return map;
}

void Group::copyChildrenInto(Group &target, bool asNew) const
{
    for (const auto &child : _components)
        target.addChildComponent(child->copy(asNew));
}

std::shared_ptr<Component> Group::copy(bool asNew) const
{
    std::shared_ptr<Component> made = ComponentFactory::create(classDisplayName());
    auto result = std::dynamic_pointer_cast<Group>(made);
    // Falls back to a plain Group when the factory has no entry for the kind name or makes
    // something that is not a group.
    if (!result)
        result = std::make_shared<Group>();
    copyInto(*result, asNew);
    copyChildrenInto(*result, asNew);
    return result;
}

void Group::writeMembers(QString &out) const
{
    bool first = true;
    bool childrenWritten = false;
    auto writeChildren = [&] {
        out += QLatin1String("\"children\":[");
        bool firstChild = true;
        for (const auto &child : _components) {
            if (!firstChild)
                out += QLatin1Char(',');
            firstChild = false;
            child->writeJSON(out);
        }
        out += QLatin1Char(']');
        childrenWritten = true;
    };
    for (const auto &[name, stored] : _properties.recordData()->entries()) {
        Q_UNUSED(stored);
        if (!first)
            out += QLatin1Char(',');
        first = false;
        // A group read from storage keeps its stored list in the map; the
        // current children are written in its place.
        if (name == PropertyNames::CHILDREN) {
            writeChildren();
            continue;
        }
        appendQuoted(out, name);
        out += QLatin1Char(':');
        // Values are written as quoted text, so a width of 50 becomes "width":"50". Going through
        // the virtual getProperty() lets a kind's own answer be written instead of the raw entry.
        appendQuoted(out, getProperty(name).toString());
    }
    // Without a `children` entry in the map the list goes last; a group without children still
    // writes an empty one.
    if (!childrenWritten) {
        if (!first)
            out += QLatin1Char(',');
        writeChildren();
    }
}

bool Group::buildFromStored(const Value &object)
{
    if (!Component::buildFromStored(object))
        return false;
    // Stored text from outside may nest without end (and did, through a
    // catalogue default holding a group): the depth of the whole read is bounded.
    static thread_local int depth = 0;
    // depth counts the groups being read around this one on the same thread. With a limit of 3,
    // the groups at depth 0 and 1 read their children, and the one at depth 2 keeps its properties
    // but gets none. Level undoes the count on every way out.
    if (depth + 1 >= MAX_STORED_DEPTH) {
        if (object.get(PropertyNames::CHILDREN).size() > 0)
            Logger::Instance().error(QStringLiteral("Stored groups nested deeper than ") +
                                     QString::number(MAX_STORED_DEPTH) + QStringLiteral(" levels: the children of ") +
                                     id().left(100) + QStringLiteral(" are not read"));
        return true;
    }
    struct Level {
        int &depth;
        explicit Level(int &d) : depth(d) { ++depth; }
        ~Level() { --depth; }
    } level(depth);
    buildChildren(object.get(PropertyNames::CHILDREN));
    return true;
}

void Group::buildChildren(const Value &children)
{
    const ValueList *list = children.listData();
    // A missing `children` entry, or one that is not a list, leaves the group without children and
    // is no failure.
    if (!list)
        return;
    for (const Value &element : *list) {
        const ValueRecord *members = element.recordData();
        if (!members) {
            Logger::Instance().warn(QStringLiteral("A stored child of ") + id() + QStringLiteral(" is not an object; skipped"));
            continue;
        }
        // An element normally holds one kind, but each member it has becomes a child of its own,
        // in stored order.
        for (const auto &[kind, stored] : members->entries()) {
            // Not null for any name, since unknown kinds get an UnknownComponent; hence no test
            // before the call below.
            std::shared_ptr<Component> child = ComponentFactory::createForStored(kind);
            if (!child->buildFromStored(stored)) {
                Logger::Instance().warn(QStringLiteral("A stored ") + kind.left(100) + QStringLiteral(" in ") + id() +
                                        QStringLiteral(" is not an object; skipped"));
                continue;
            }
            // Added only once built: addChildComponent() may look up the display object by id, and
            // until then the child lacks its stored id.
            addChildComponent(child);
        }
    }
}

} // namespace kestro
