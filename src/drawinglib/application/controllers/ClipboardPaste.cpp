/*
 * Works out where pasted copies go and which picture sources come with them. The constructor
 * measures the box around the clipboard's components and keeps them as entries; place copies an
 * entry, positions it by that box and notes its sources; listPictures writes the noted sources to
 * the story, so it belongs after the last place.
 */
#include "ClipboardPaste.h"

#include "applib/managers/Clipboard.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/common/PropertyNames.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/components/Image.h"
#include "drawinglib/components/ShapeComponent.h"
#include "drawinglib/managers/Components.h"
#include "drawinglib/utilities/DrawingHelper.h"

#include <algorithm>
#include <limits>

namespace kestro {

namespace {
constexpr auto finiteOr = &DrawingHelper::finiteOr;

// A premade shape is named after its shape ("Star3"); a copy made as new
// would otherwise be named after its kind ("Shape1").
void nameShapesAfterTheirShape(const std::shared_ptr<Component> &component)
{
    // A shape without a name keeps the id the copy gave it.
    if (auto shape = std::dynamic_pointer_cast<ShapeComponent>(component)) {
        const QString name = shape->shapeName();
        if (!name.isEmpty())
            shape->setId(Components::Instance().getUniqueId(name));
    }
    // Tested apart from the shape case, so the children of groups are renamed at any depth.
    if (auto group = std::dynamic_pointer_cast<Group>(component))
        for (const auto &child : group->getChildComponents())
            nameShapesAfterTheirShape(child);
}

// Walks the component and its descendants and notes each source once, even when several images
// share it.
void collectPictureSources(const std::shared_ptr<Component> &component, QStringList &sources)
{
    if (std::dynamic_pointer_cast<Image>(component)) {
        const QString source = component->getProperties().get(PropertyNames::SOURCE).toString();
        if (!source.isEmpty() && !sources.contains(source))
            sources.push_back(source);
    }
    if (auto group = std::dynamic_pointer_cast<Group>(component))
        for (const auto &child : group->getChildComponents())
            collectPictureSources(child, sources);
}
} // namespace

ClipboardPaste::ClipboardPaste(Clipboard &clipboard)
    : _minL(std::numeric_limits<double>::max()), _minT(std::numeric_limits<double>::max())
{
    const Value first = clipboard.getAll();
    for (int i = 0, n = first.size(); i < n; ++i) {
        // Clipboard content that is no Component is left out of both the box and the entries.
        auto entry = std::dynamic_pointer_cast<Component>(first.at(i).object());
        if (!entry)
            continue;
        // A missing entry counts as 0: NaN must not reach the pasted copies.
        const double l = finiteOr(entry->left(), 0);
        const double t = finiteOr(entry->top(), 0);
        _minL = std::min(_minL, l);
        _minT = std::min(_minT, t);
        _maxR = std::max(_maxR, l + finiteOr(entry->width(), 0));
        _maxB = std::max(_maxB, t + finiteOr(entry->height(), 0));
    }
    const Value entries = clipboard.getAll();
    for (int i = 0, n = entries.size(); i < n; ++i)
        if (auto entry = std::dynamic_pointer_cast<Component>(entries.at(i).object()))
            _entries.push_back(entry);
}

// Takes the entry's offset within the joint box and centres that box in the given size. Lefts of
// 10 and 60 with widths of 20 give a box from 10 to 80; in a width of 200 the copies land at 100 +
// 0 - 35 = 65 and 100 + 50 - 35 = 115, still 50 apart and together centred on 100.
std::shared_ptr<Component> ClipboardPaste::place(const Component &entry, double width, double height)
{
    std::shared_ptr<Component> made = entry.copy(true);
    nameShapesAfterTheirShape(made);
    collectPictureSources(made, _sources);
    made->setProperty(PropertyNames::LEFT,
                      width / 2 + (finiteOr(entry.left(), 0) - _minL) - (_maxR - _minL) / 2);
    made->setProperty(PropertyNames::TOP,
                      height / 2 + (finiteOr(entry.top(), 0) - _minT) - (_maxB - _minT) / 2);
    return made;
}

void ClipboardPaste::listPictures(Story &story) const
{
    if (_sources.isEmpty())
        return;
    const QString uidName = QStringLiteral("uid");
    Value assets = story.getProperty(QStringLiteral("assets"));
    // A story without an asset list gets an empty one first.
    if (!assets.isList()) {
        assets = Value::list();
        story.setProperty(QStringLiteral("assets"), assets);
    }
    QStringList listed;
    for (int i = 0, n = assets.size(); i < n; ++i)
        listed.push_back(assets.at(i).get(uidName).toString());
    // An image's source is matched against the assets' uid and stored as one: with sources a and b
    // and a already listed, only b is added.
    for (const QString &uid : _sources)
        if (!listed.contains(uid))
            assets.push(Value::record({{uidName, uid}}));
}

} // namespace kestro
