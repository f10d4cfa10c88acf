/*
 * Maps kind names to makers of empty components in one static table that create(), isKnown() and
 * kinds() share. Bare and qualified names meet in bareName(), so both reach the same entry. The
 * readers can use createForStored(), which falls back to an UnknownComponent where create() gives
 * null.
 */
#include "ComponentFactory.h"

#include "Arrow.h"
#include "Circle.h"
#include "Component.h"
#include "GradientGroup.h"
#include "Group.h"
#include "Image.h"
#include "ImageGroup.h"
#include "Line.h"
#include "Rectangle.h"
#include "ShapeComponent.h"
#include "Sketch.h"
#include "SketchArrow.h"
#include "SketchFill.h"
#include "SketchGroup.h"
#include "Text.h"
#include "UnknownComponent.h"

#include "applib/managers/Logger.h"

#include <QHash>

#include <functional>

namespace kestro {

namespace {
using Maker = std::function<std::shared_ptr<Component>()>;

template <typename T>
std::pair<QString, Maker> kind(const char *name)
{
    // The object must be born under a shared_ptr: Component::sharedComponent() calls
    // shared_from_this(), which needs a shared owner.
    return {QString::fromLatin1(name), [] { return std::make_shared<T>(); }};
}

const QHash<QString, Maker> &table()
{
    static const QHash<QString, Maker> makers{
        kind<Group>("Group"),           kind<GradientGroup>("GradientGroup"), kind<ImageGroup>("ImageGroup"),
        kind<ShapeComponent>("Shape"),           kind<SketchGroup>("SketchGroup"),     kind<Sketch>("Sketch"),
        kind<SketchFill>("SketchFill"), kind<SketchArrow>("SketchArrow"),     kind<Line>("Line"),
        kind<Arrow>("Arrow"),           kind<Rectangle>("Rectangle"),         kind<Circle>("Circle"),
        kind<Text>("Text"),             kind<Image>("Image"),
    };
    return makers;
}

QString bareName(const QString &kind)
{
    // "kestro::Sketch" becomes "Sketch"; a name without the prefix passes through as it is.
    return kind.startsWith(Component::NAMESPACE) ? kind.mid(Component::NAMESPACE.size()) : kind;
}
} // namespace

std::shared_ptr<Component> ComponentFactory::create(const QString &kind)
{
    const auto it = table().constFind(bareName(kind));
    return it == table().constEnd() ? nullptr : (*it)();
}

std::shared_ptr<Component> ComponentFactory::createForStored(const QString &kind)
{
    if (std::shared_ptr<Component> known = create(kind))
        return known;
    Logger::Instance().warn(QStringLiteral("Unknown component kind kept as stored: ") + kind.left(100));
    // The component receives the name as it came, prefix included and uncut; only the log line is
    // limited to 100 characters.
    return std::make_shared<UnknownComponent>(kind);
}

bool ComponentFactory::isKnown(const QString &kind)
{
    return table().contains(bareName(kind));
}

QStringList ComponentFactory::kinds()
{
    QStringList names = table().keys();
    // QHash gives its keys in no fixed order, so sorting keeps the list stable.
    names.sort();
    return names;
}

} // namespace kestro
