#include "Components.h"

#include "platform/display/DisplayObject.h"

#include <algorithm>
#include <charconv>

namespace kestro {

Components::Components() = default;

QString Components::getUniqueId(const QString &kind)
{
    addName(kind);
    // Also skip ids that only live in another frame, a just-read kest or the
    // history: handing one out again would make two components share one
    // display object and one Link path. Every id in the table is also known,
    // and known ids stay known, so the numbers proved taken once need no
    // second probe (reading a kest would otherwise probe past all its ids for
    // every component).
    const int counter = _names.value(kind);
    int &probed = _probedUpTo[kind];
    int n = std::max(counter, probed);
    QString id = kind + QString::number(n);
    while (_knownIds.contains(id)) {
        ++n;
        id = kind + QString::number(n);
    }
    probed = n + 1;
    _components.insert(id, nullptr);
    _knownIds.insert(id);
    return id;
}

void Components::countStored(const QString &kind)
{
    // As getUniqueId, but the id it would make is dropped by the reader at
    // once: its number is passed over (so later ids come out the same) while no
    // text is made for it and nothing is reserved or remembered.
    addName(kind);
    const int counter = _names.value(kind);
    int &probed = _probedUpTo[kind];
    int n = std::max(counter, probed);
    while (_knownIds.contains(idText(kind, n)))
        ++n;
    probed = n + 1;
}

const QString &Components::idText(const QString &kind, int n)
{
    // Built in one kept buffer: a probe allocates nothing once it has grown.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    _probe.resize(0);
    _probe.append(kind);
    _probe.append(QLatin1String(digits, int(end - digits)));
    return _probe;
}

void Components::addName(const QString &kind, const QString &id)
{
    _names[kind] = _names.value(kind, 0) + 1;
    if (!id.isEmpty()) {
        _components.insert(id, nullptr);
        _knownIds.insert(id);
    }
}

void Components::noteId(const QString &id)
{
    if (!id.isEmpty())
        _knownIds.insert(id);
}

std::shared_ptr<DisplayObject> Components::find(const QString &id) const
{
    return _components.value(id);
}

bool Components::isReserved(const QString &id) const
{
    const auto it = _components.constFind(id);
    return it != _components.constEnd() && !*it;
}

void Components::add(const std::shared_ptr<DisplayObject> &display)
{
    if (!display)
        return;
    _components.insert(display->name(), display);
    _knownIds.insert(display->name());
}

void Components::remove(const std::shared_ptr<DisplayObject> &display)
{
    if (display)
        removeByID(display->name());
}

void Components::removeByID(const QString &id)
{
    const auto it = _components.find(id);
    if (it != _components.end() && *it)
        _components.erase(it);
}

void Components::removeAll()
{
    _components.clear();
}

void Components::addProperties(const QString &id, const Value &map)
{
    _properties.insert(id, map);
}

void Components::removeProperties(const QString &id)
{
    _properties.remove(id);
}

Value Components::getProperties(const QString &id) const
{
    const auto it = _properties.constFind(id);
    return it == _properties.constEnd() ? Value::record() : *it;
}

} // namespace kestro
