#pragma once

#include "applib/managers/Manager.h"
#include "platform/Value.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>

namespace kestro {

class DisplayObject;

// The display registry: the one display object that shows a component id,
// whichever frame's copy is on screen; the last-rendered property map of each
// id (the live map of the copy drawn last, not a copy of it); and the per-kind
// id counters. Dropping an entry only forgets the reference; the display object
// lives on while a container or a component still holds it.
class Components : public Manager {
public:
    Components();
    static Components &Instance() { return CreateInstance<Components>(); }

    // A new id for a component of the kind: the kind's counter goes up by one,
    // then the first number from the counter on whose id is neither in the
    // registry nor known from this run is taken and reserved.
    QString getUniqueId(const QString &kind);
    // What getUniqueId does to the counters for a component read from storage,
    // whose stored id replaces the fresh one: the id itself is not made.
    void countStored(const QString &kind);
    // Advances the kind's counter; given an id, also reserves it.
    void addName(const QString &kind, const QString &id = QString());
    int counter(const QString &kind) const { return _names.value(kind, 0); }

    // An id that exists somewhere in this run (read from a stored frame, set by
    // hand): never handed out again, even when no entry holds it.
    void noteId(const QString &id);
    bool isKnownId(const QString &id) const { return _knownIds.contains(id); }

    std::shared_ptr<DisplayObject> find(const QString &id) const;
    bool hasEntry(const QString &id) const { return _components.contains(id); }
    bool isReserved(const QString &id) const;
    // Registers the display object under its name, replacing the name's entry.
    void add(const std::shared_ptr<DisplayObject> &display);
    void remove(const std::shared_ptr<DisplayObject> &display);
    // Drops the entry when it holds a display object; a reservation stays.
    void removeByID(const QString &id);
    // Drops every entry; counters, last-rendered maps and known ids stay.
    void removeAll();
    int numEntries() const { return int(_components.size()); }

    void addProperties(const QString &id, const Value &map);
    void removeProperties(const QString &id);
    // The id's last-rendered map, or a new empty map.
    Value getProperties(const QString &id) const;
    bool hasProperties(const QString &id) const { return _properties.contains(id); }
    // The recorded map without making an empty one; null when none is recorded.
    const Value *findProperties(const QString &id) const
    {
        const auto it = _properties.constFind(id);
        return it == _properties.constEnd() ? nullptr : &*it;
    }

private:
    QHash<QString, std::shared_ptr<DisplayObject>> _components;
    QHash<QString, Value> _properties;
    QHash<QString, int> _names;
    QSet<QString> _knownIds;
    // Per kind: every number from the counter up to (not including) this one is taken.
    QHash<QString, int> _probedUpTo;
    const QString &idText(const QString &kind, int n);
    QString _probe;
};

} // namespace kestro
