#pragma once

#include "applib/common/ICopyable.h"
#include "applib/common/IPropertyAccessible.h"
#include "applib/common/ISerializable.h"
#include "platform/Value.h"

#include <QString>

#include <functional>
#include <memory>

namespace kestro {

class DisplayObject;
class Group;

// Base of every drawing element of a kest. Its whole state is one property map
// (a shared, insertion-ordered record): geometry, style, id and whatever a kind
// adds. The display object that shows it belongs to the Components registry
// under the id, so the copies of a component in all frames share one display
// object, and drawing pushes this copy's values into it, repainting only when a
// value differs from what that display object last showed.
class Component : public ValueObject, public IPropertyAccessible, public ISerializable, public ICopyable {
public:
    // The qualified prefix that the factory puts before a kind name.
    static inline const QString NAMESPACE = QStringLiteral("kestro::");

    Component() = default;
    ~Component() override = default;
    Component(const Component &) = delete;
    Component &operator=(const Component &) = delete;

    // The map's `id` entry as text. Setting it forgets the remembered display
    // object, so that the next look-up finds the one of the new id;
    // setProperty("id", …) keeps it.
    virtual QString id() const;
    virtual void setId(const QString &id);
    // The kind name the stored form writes ("Sketch", "Group").
    virtual QString type() const { return classDisplayName(); }
    virtual QString classDisplayName() const { return QStringLiteral("Component"); }
    QString className() const override { return NAMESPACE + classDisplayName(); }

    std::shared_ptr<Group> parent() const { return _parent.lock(); }
    virtual void setParent(const std::shared_ptr<Group> &parent) { _parent = parent; }

    // Numbers of the geometry entries (NaN when absent) and the truth of `visible`.
    virtual double width() const;
    virtual double height() const;
    virtual double top() const;
    virtual double left() const;
    virtual double angle() const;
    virtual bool visible() const;

    // Looks the id up in the registry and remembers what it finds.
    virtual std::shared_ptr<DisplayObject> getComponent();
    // The remembered display object, without a look-up.
    std::shared_ptr<DisplayObject> displayObject() const { return _component; }

    // Catalogue defaults over the map, then a fresh id of the kind.
    virtual void create();
    virtual void createPreview() { create(); }
    virtual void draw() {}
    virtual void redraw() { draw(); }

    Value getProperty(const QString &name) const override;
    void setProperty(const QString &name, const Value &value, bool apply = false) override;
    // The live map, not a copy.
    Value getProperties() const override { return _properties; }
    // Writes every entry over the map: no rounding, no repaint test.
    virtual void setProperties(const Value &properties);
    virtual void deleteProperty(const QString &name);

    virtual void applyHiddenView(bool hidden = true);
    virtual void applyProperties();
    // Re-derives `left` and `top` so that the box turns about its centre.
    virtual void applyRotation(double oldAngle, bool useDisplay = false);

    // "json" gives the stored form; other types the empty text (the XML form is not offered).
    QString serialize(const QString &type) const override;
    // False, with the component unchanged, when the text is not a stored object.
    bool build(const Value &data, const QString &type) override;
    virtual bool buildFromJSON(const QString &text);
    // Builds from a text like build, then looks up its display object and
    // counts the id under the kind (the app itself does not call it).
    virtual bool generate(const QString &type, const QString &text);
    // The stored form's text of this component: {"<kind>": {…}}.
    virtual QString generateJSON() const;
    // Appends the stored text of this component to out (the writer's fast path).
    virtual void writeJSON(QString &out) const;
    // Appends this component as a member of an enclosing object,
    // "<kind>": {…} (a frame's object holds one per root).
    void writeMember(QString &out) const;
    // Fills the component from the value of its stored member (a record):
    // catalogue defaults and a fresh id, then every stored member as it is.
    // The record itself becomes the map (the reader hands over a parse tree no
    // one else holds). Returns false when the value is not a stored object.
    virtual bool buildFromStored(const Value &object);

    // A new component of the same kind with a deep copy of the map and the same
    // parent reference (not added to its children); asNew gives it a fresh id.
    virtual std::shared_ptr<Component> copy(bool asNew = false) const;
    std::shared_ptr<ValueObject> copyObject(bool asNew = false) const override { return copy(asNew); }

    // The repaint mark and the building flag.
    bool needDraw() const { return _needDraw; }
    void setNeedDraw(bool on) { _needDraw = on; }
    bool isBuilding() const { return _isBuilding; }

    std::shared_ptr<Component> sharedComponent() { return std::static_pointer_cast<Component>(shared_from_this()); }
    std::shared_ptr<const Component> sharedComponent() const
    {
        return std::static_pointer_cast<const Component>(shared_from_this());
    }

    static bool isGeometryName(const QString &name);

protected:
    // Whether create() is the catalogue's: defaults of the kind and a fresh id.
    // Kinds that replace create() answer false, and the reader then runs it.
    virtual bool createsFromCatalogue() const { return true; }

    using SurfaceFactory = std::function<std::shared_ptr<DisplayObject>()>;
    using SurfaceHook = std::function<void(const std::shared_ptr<DisplayObject> &)>;
    // The draw protocol of the kinds: find the display object shared under the
    // id, or make one (the hooks run on a new one just before and just after the
    // map is first applied to it) and register it; otherwise apply the map to
    // the shared one. Then repaint when a change marked the component.
    void drawSurface(const SurfaceFactory &make, const SurfaceHook &beforeApply = {},
                     const SurfaceHook &afterApply = {});
    // The draw protocol of a leaf kind: drawSurface with a plain Graphic.
    void drawLeaf();
    // True while drawSurface finds or builds the display object and applies the
    // map; kinds that repaint on applied changes wait for its one repaint then.
    bool _inDraw = false;
    // Paints the leaf's transparent box on its Graphic (its hit area and extent).
    void paintBox();

    // Appends the map's members (and for groups the children) inside the
    // component's object; the caller writes the braces.
    virtual void writeMembers(QString &out) const;
    static void appendQuoted(QString &out, const QString &text);
    // The map for a copy: every list and record duplicated.
    virtual Value copyMap() const;
    // Copies map, flags and parent into a fresh component of the same kind.
    void copyInto(Component &target, bool asNew) const;

    std::weak_ptr<Group> _parent;
    std::shared_ptr<DisplayObject> _component;
    Value _properties = Value::record();
    bool _needDraw = true;
    bool _isBuilding = false;
};

using ComponentPtr = std::shared_ptr<Component>;

} // namespace kestro
