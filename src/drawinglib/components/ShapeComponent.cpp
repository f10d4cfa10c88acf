#include "ShapeComponent.h"

#include "applib/managers/Logger.h"
#include "drawinglib/common/PropertyNames.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "drawinglib/managers/Components.h"

#include <QScopedValueRollback>
#include <QSet>

#include <set>
#include <utility>

namespace kestro {

namespace {
QString idKind(const Component &component)
{
    if (const auto *shape = dynamic_cast<const ShapeComponent *>(&component)) {
        const QString name = shape->shapeName();
        if (!name.isEmpty())
            return name;
    }
    return component.classDisplayName();
}

void renewIds(const Group &group)
{
    Components &registry = Components::Instance();
    for (const auto &child : group.getChildComponents()) {
        child->setId(registry.getUniqueId(idKind(*child)));
        if (const auto *inner = dynamic_cast<const Group *>(child.get()))
            renewIds(*inner);
    }
}

} // namespace

// What one setProperty's fan-out has done so far, shared by the nested
// fan-outs of the shapes it reaches. The addresses only identify; the
// components are kept alive by the walk's own snapshots.
struct ShapeComponent::FanOutWalk {
    static thread_local FanOutWalk *current;
    std::set<std::pair<quintptr, QString>> walked;
    std::set<std::pair<quintptr, QString>> setting; // shape and name whose fan-out is under way
    int depth = 0;
    bool warned = false;
};

thread_local ShapeComponent::FanOutWalk *ShapeComponent::FanOutWalk::current = nullptr;

QString ShapeComponent::shapeName() const
{
    const Value name = _properties.get(PropertyNames::NAME);
    return name.toBool() ? name.toString() : QString();
}

void ShapeComponent::create()
{
    const Value name = _properties.get(PropertyNames::NAME);
    if (!name.toBool())
        return;
    const QString shape = name.toString();
    ComponentDefaults &defaults = ComponentDefaults::Instance();
    defaults.ensureLoaded();
    const Value values = defaults.getShapeProperties(shape);
    // Without records there is nothing to replace the map by: emptying it
    // would lose the shape's geometry and every value it held.
    if (const ValueRecord *record = values.recordData()) {
        _properties.recordData()->clear();
        for (const auto &[key, value] : record->entries())
            _properties.set(key, value);
    }
    _properties.set(PropertyNames::ID, Components::Instance().getUniqueId(shape));
    _properties.set(PropertyNames::NAME, name);
}

bool ShapeComponent::isOwnPropertyName(const QString &name)
{
    static const QSet<QString> own = {
        PropertyNames::ID,
        PropertyNames::NAME,
        PropertyNames::WIDTH,
        PropertyNames::HEIGHT,
        PropertyNames::RAW_LEFT,
        PropertyNames::RAW_TOP,
        PropertyNames::RAW_WIDTH,
        PropertyNames::RAW_HEIGHT,
        PropertyNames::LEFT,
        PropertyNames::TOP,
        PropertyNames::RAW_ANGLE,
        PropertyNames::ANGLE,
        PropertyNames::BACKGROUND_COLOR,
        PropertyNames::BACKGROUND_ALPHA,
        PropertyNames::GROUP_BACKGROUND_COLOR,
        PropertyNames::GROUP_BACKGROUND_ALPHA,
        PropertyNames::SHAPE_NAME,
        PropertyNames::VISIBLE,
        PropertyNames::RESIZE_CHILDREN,
        PropertyNames::CLIP,
    };
    return own.contains(name);
}

void ShapeComponent::setProperty(const QString &name, const Value &value, bool apply)
{
    const Value old = _properties.get(name);
    Group::setProperty(name, value, apply);

    if (isOwnPropertyName(name)) {
        // While draw pushes the map out every value is the entry it came
        // from; one that equals nothing (NaN) must not start the drawing again
        // from inside the drawing.
        if (value.looseEquals(old) || _drawing)
            return;
        if (apply && _needDraw) {
            const QScopedValueRollback<bool> drawing(_drawing, true);
            draw();
        }
        return;
    }
    if (name == PropertyNames::CHILDREN)
        return;

    const QString shape = shapeName();
    ComponentDefaults &defaults = ComponentDefaults::Instance();
    const Value records = defaults.getShapePropertyInfo(shape);
    if (!records.isRecord())
        return; // no document of this shape loaded in this run: the value stays here
    const Value record = records.get(name);
    if (!record.isRecord())
        return;

    FanOutWalk *outer = FanOutWalk::current;
    FanOutWalk own;
    FanOutWalk &walk = outer ? *outer : own;
    const std::pair<quintptr, QString> entered{quintptr(this), name};
    if (walk.setting.contains(entered) || walk.depth >= MAX_FAN_OUT_DEPTH) {
        if (!walk.warned)
            Logger::Instance().warn(QStringLiteral("Shape ") + shape.left(100) + QStringLiteral(": the records of \"") +
                                    name.left(100) + QStringLiteral("\" address each other without end; stopped"));
        walk.warned = true;
        return;
    }
    const QString propertyName = record.get(QStringLiteral("propertyName")).toString();
    const QStringList ids = defaults.getComponentIDsFromShapeAndProperty(shape, name);
    const QString key = propertyName + QChar(0) + ids.join(QLatin1Char(','));
    walk.setting.insert(entered);
    ++walk.depth;
    FanOutWalk::current = &walk;
    struct Restore {
        FanOutWalk &walk;
        FanOutWalk *outer;
        std::pair<quintptr, QString> entered;
        ~Restore()
        {
            walk.setting.erase(entered);
            --walk.depth;
            FanOutWalk::current = outer;
        }
    } restore{walk, outer, entered};
    fanOut(walk, *this, key, ids, propertyName, value, apply);
}

void ShapeComponent::fanOut(FanOutWalk &walk, Component &at, const QString &key, const QStringList &componentIDs,
                            const QString &propertyName, const Value &value, bool apply)
{
    // Each component is walked once per property and id list in the whole
    // fan-out, however many nested shapes reach it: a nested shape that fans
    // out the same property finds its subtree already walked.
    if (!walk.walked.insert({quintptr(&at), key}).second)
        return;
    // The same text only: a componentID stored as the number 2 is not "2".
    const Value entry = at.getProperties().get(PropertyNames::COMPONENT_ID);
    if (entry.isString() && componentIDs.contains(entry.toString()))
        at.setProperty(propertyName, value, apply);
    if (const auto *group = dynamic_cast<const Group *>(&at)) {
        // A snapshot: a child's setProperty may change its parent's list.
        const std::vector<std::shared_ptr<Component>> children = group->getChildComponents();
        for (const auto &child : children)
            fanOut(walk, *child, key, componentIDs, propertyName, value, apply);
    }
}

void ShapeComponent::renewDescendantIds()
{
    renewIds(*this);
}

} // namespace kestro
