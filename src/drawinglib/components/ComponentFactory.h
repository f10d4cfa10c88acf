#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace kestro {

class Component;

// Creates empty components by kind name. The table is closed: kind names come
// from server data, and no name outside it ever creates an object.
class ComponentFactory {
public:
    ComponentFactory() = delete;

    // A new, empty component of the kind (bare "Sketch" or qualified
    // "kestro::Sketch"); null for a name the table does not hold.
    static std::shared_ptr<Component> create(const QString &kind);
    // For the readers: an unknown kind is logged at WARN and kept as an opaque
    // component that writes its stored object back unchanged.
    static std::shared_ptr<Component> createForStored(const QString &kind);
    static bool isKnown(const QString &kind);
    static QStringList kinds();
};

} // namespace kestro
