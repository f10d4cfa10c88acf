#pragma once

#include "Group.h"

#include <QString>

namespace kestro {

// The premade-shape kind ("Shape" in stored frames; the display list already
// has a class of that name): a group built from a shape document, whose id is
// its shape name followed by a number. Its shape-level properties fan out to
// the descendants that the shape's records address by their `componentID`.
class ShapeComponent : public Group {
public:
    // One setProperty's fan-out may reach shapes that fan out in turn; more
    // nested fan-outs than this, in the whole walk, are stopped.
    static constexpr int MAX_FAN_OUT_DEPTH = 8;

    ShapeComponent() = default;
    QString classDisplayName() const override { return QStringLiteral("Shape"); }

    // The `name` entry: the shape name that selects the records.
    QString shapeName() const;

    // Nothing while the map has no name; otherwise the shape's defaults, a
    // fresh id of the shape name, and the name written back. A shape name
    // without records keeps the map as it is and only gets the id and name.
    void create() override;

    void setProperty(const QString &name, const Value &value, bool apply = false) override;

    // The names that are the shape's own and never fan out.
    static bool isOwnPropertyName(const QString &name);

    // Gives every descendant a fresh id of its kind (a nested shape one of its
    // shape name), so that copies built from one document share no display
    // objects. `componentID` entries stay: they are the fan-out keys.
    void renewDescendantIds();

protected:
    bool createsFromCatalogue() const override { return false; }

private:
    struct FanOutWalk;
    static void fanOut(FanOutWalk &walk, Component &at, const QString &key, const QStringList &componentIDs,
                       const QString &propertyName, const Value &value, bool apply);

    bool _drawing = false;
};

} // namespace kestro
