/*
 * Holds a component's state in one property map and carries it to the display object registered
 * under the same id. Setting a property compares it with what that object last showed and marks
 * the component for redrawing when they differ; drawSurface then finds or builds the object,
 * applies the map and repaints if marked. The same map is written to and read from JSON and
 * deep-copied for copies. Because display objects are found by id, a copy that keeps its id draws
 * on the same one as its original.
 */
#include "Component.h"

#include "drawinglib/common/PropertyNames.h"
#include "drawinglib/components/ComponentFactory.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "drawinglib/managers/Components.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/graphics/Graphic.h"
#include "platform/display/DisplayObject.h"
#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"

#include <QtMath>

#include <cmath>

namespace kestro {

QString Component::id() const
{
    // A missing id gives an empty string instead of the text form of undefined.
    const Value v = _properties.get(PropertyNames::ID);
    return v.isUndefined() ? QString() : v.toString();
}

void Component::setId(const QString &id)
{
    _properties.set(PropertyNames::ID, id);
    // The cached display object belonged to the old id; getComponent or the next draw looks up the
    // one for the new id.
    _component.reset();
}

double Component::width() const { return _properties.get(PropertyNames::WIDTH).toNumber(); }
double Component::height() const { return _properties.get(PropertyNames::HEIGHT).toNumber(); }
double Component::top() const { return _properties.get(PropertyNames::TOP).toNumber(); }
double Component::left() const { return _properties.get(PropertyNames::LEFT).toNumber(); }
double Component::angle() const { return _properties.get(PropertyNames::ANGLE).toNumber(); }
bool Component::visible() const { return Helper::toBoolean(_properties.get(PropertyNames::VISIBLE)); }

// Refreshes the cached display object from the registry, leaving it null when none is registered
// under the id.
std::shared_ptr<DisplayObject> Component::getComponent()
{
    _component = Components::Instance().find(id());
    return _component;
}

void Component::create()
{
    ComponentDefaults &defaults = ComponentDefaults::Instance();
    defaults.ensureLoaded();
    const QString kind = classDisplayName();
    defaults.writeProperties(kind, _properties);
    // Set after the catalogue's defaults, so the unique id replaces any id they wrote.
    _properties.set(PropertyNames::ID, Components::Instance().getUniqueId(kind));
}

Value Component::getProperty(const QString &name) const
{
    return _properties.get(name);
}

bool Component::isGeometryName(const QString &name)
{
    return name == PropertyNames::WIDTH || name == PropertyNames::HEIGHT || name == PropertyNames::LEFT || name == PropertyNames::TOP || name == PropertyNames::ANGLE || name == PropertyNames::RAW_WIDTH ||
           name == PropertyNames::RAW_HEIGHT || name == PropertyNames::RAW_LEFT || name == PropertyNames::RAW_TOP || name == PropertyNames::RAW_ANGLE;
}

// Writes the map and, with apply, the cached display object too; without apply, or before a
// display object exists, only the model changes. Raw geometry names aren't stored under their own
// names: they are redirected to the plain ones.
void Component::setProperty(const QString &name, const Value &value, bool apply)
{
    const double n = value.toNumber();
    const bool geometry = isGeometryName(name);
    const Value tested = geometry ? Value(Helper::toPrecision(n, 2)) : value;

    // Repaint test against what the id's display object last showed.
    const Value *rendered = Components::Instance().findProperties(id());
    // With nothing rendered yet the value is compared with undefined, so a defined value asks for
    // a repaint. The flag is only ever raised here; drawSurface lowers it.
    if (!tested.looseEquals(rendered ? rendered->get(name) : Value()))
        _needDraw = true;

    DisplayObject *display = apply ? _component.get() : nullptr;
    // The raw position and size names store the rounded number under the plain name, while setting
    // the plain name itself keeps the unrounded one.
    if (name == PropertyNames::RAW_WIDTH || name == PropertyNames::RAW_HEIGHT || name == PropertyNames::RAW_LEFT || name == PropertyNames::RAW_TOP) {
        const double rounded = tested.toNumber();
        if (name == PropertyNames::RAW_WIDTH) {
            _properties.set(PropertyNames::WIDTH, rounded);
            if (display)
                display->setWidth(rounded);
        } else if (name == PropertyNames::RAW_HEIGHT) {
            _properties.set(PropertyNames::HEIGHT, rounded);
            if (display)
                display->setHeight(rounded);
        } else if (name == PropertyNames::RAW_LEFT) {
            _properties.set(PropertyNames::LEFT, rounded);
            if (display)
                display->setX(rounded);
        } else {
            _properties.set(PropertyNames::TOP, rounded);
            if (display)
                display->setY(rounded);
        }
        return;
    }
    if (name == PropertyNames::RAW_ANGLE) {
        // The raw angle is tested against the display object's rotation, so without one it is
        // ignored and the stored angle stays.
        if (!display)
            return;
        double a = n;
        // An angle beyond a full turn is reset, not wrapped: 400 becomes 0, not 40.
        if (a < -360 || a > 360)
            a = 0;
        if (!Value(display->rotation()).looseEquals(Value(a))) {
            // The old angle must be read before it is overwritten, since applyRotation needs both
            // and takes the new one from the map.
            const Value oldAngle = _properties.get(PropertyNames::ANGLE);
            _properties.set(PropertyNames::ANGLE, a);
            applyRotation(oldAngle.toNumber());
        }
        return;
    }
    if (geometry) {
        if (display) {
            if (name == PropertyNames::WIDTH)
                display->setWidth(n);
            else if (name == PropertyNames::HEIGHT)
                display->setHeight(n);
            else if (name == PropertyNames::LEFT)
                display->setX(n);
            else if (name == PropertyNames::TOP)
                display->setY(n);
            else
                display->setRotation(n);
        }
        // The map keeps the unrounded number; the rounding only served the test.
        _properties.set(name, n);
        return;
    }
    _properties.set(name, value);
}

// Writes straight into the map, with no rounding, repaint test or display update; a value that is
// no record changes nothing.
void Component::setProperties(const Value &properties)
{
    if (const ValueRecord *record = properties.recordData())
        for (const auto &[name, value] : record->entries())
            _properties.set(name, value);
}

void Component::deleteProperty(const QString &name)
{
    _properties.remove(name);
}

void Component::applyHiddenView(bool hidden)
{
    if (!_component)
        return;
    // The display object is made visible in either case; a hidden component is told apart only by
    // being faded.
    _component->setVisible(true);
    if (hidden)
        _component->setAlpha(0.2);
}

void Component::applyProperties()
{
    if (_component)
        _component->setName(id());
    // Kinds rewrite entries from inside setProperty: walk a snapshot of the
    // names and read each value live.
    const QStringList names = _properties.keys();
    for (const QString &name : names) {
        // An entry removed by an earlier setProperty in this walk must not be written back.
        if (!_properties.has(name))
            continue;
        setProperty(name, _properties.get(name), true);
    }
}

// Moves left and top so that the box turns about its centre, although rotation pivots on the top
// left corner. A 100 by 50 box at (0,0) has its centre at (50,25); turned from 0 to 90 degrees it
// gets left 50 + 25 = 75 and top 25 - 50 = -25, which keeps that centre. Only the map is changed,
// and the new angle must already be in it.
void Component::applyRotation(double oldAngle, bool useDisplay)
{
    Q_UNUSED(useDisplay);
    const double w = width();
    const double h = height();
    const double l = left();
    const double t = top();
    const double a0 = qDegreesToRadians(oldAngle);
    const double a1 = qDegreesToRadians(angle());
    const double cx = l + (w / 2) * std::cos(a0) - (h / 2) * std::sin(a0);
    const double cy = t + (w / 2) * std::sin(a0) + (h / 2) * std::cos(a0);
    _properties.set(PropertyNames::LEFT, cx - ((w / 2) * std::cos(a1) - (h / 2) * std::sin(a1)));
    _properties.set(PropertyNames::TOP, cy - ((w / 2) * std::sin(a1) + (h / 2) * std::cos(a1)));
}

QString Component::serialize(const QString &type) const
{
    if (type == QLatin1String("json"))
        return generateJSON();
    return QString();
}

bool Component::build(const Value &data, const QString &type)
{
    if (type != QLatin1String("json"))
        return false;
    return buildFromJSON(data.toString());
}

bool Component::buildFromJSON(const QString &text)
{
    const JsonReader::Result parsed = JsonReader::parse(text);
    if (!parsed.ok || !parsed.value.isRecord())
        return false;
    const ValueRecord *top = parsed.value.recordData();
    if (top->size() < 1)
        return false;
    // The outer object wraps the properties under the kind's name, as writeJSON produces it. Only
    // the first member is read, and its name isn't compared with this component's kind.
    return buildFromStored(top->entries().front().second);
}

bool Component::generate(const QString &type, const QString &text)
{
    if (!build(text, type))
        return false;
    // Has to follow the build, which supplies the id that the lookup and the registered name use.
    getComponent();
    Components::Instance().addName(classDisplayName(), id());
    return true;
}

QString Component::generateJSON() const
{
    QString out;
    writeJSON(out);
    return out;
}

void Component::appendQuoted(QString &out, const QString &text)
{
    // Most texts need no escape: append them as they are and leave the rest
    // to the JSON writer's quoting.
    for (const QChar c : text) {
        // Nothing is appended until the whole text has been checked, so handing it to the writer
        // midway can't duplicate a part.
        const char16_t u = c.unicode();
        if (u < 0x20 || u == u'"' || u == u'\\' || QChar::isSurrogate(u)) {
            out += JsonWriter::quote(text);
            return;
        }
    }
    out += QLatin1Char('"');
    out += text;
    out += QLatin1Char('"');
}

void Component::writeJSON(QString &out) const
{
    out += QLatin1Char('{');
    writeMember(out);
    out += QLatin1Char('}');
}

// Writes the kind and its properties without outer braces; writeJSON adds those to make a complete
// object.
void Component::writeMember(QString &out) const
{
    appendQuoted(out, classDisplayName());
    out += QLatin1String(":{");
    writeMembers(out);
    out += QLatin1Char('}');
}

void Component::writeMembers(QString &out) const
{
    bool first = true;
    for (const auto &[name, stored] : _properties.recordData()->entries()) {
        Q_UNUSED(stored);
        if (!first)
            out += QLatin1Char(',');
        first = false;
        appendQuoted(out, name);
        out += QLatin1Char(':');
        // Values are written as quoted text whatever their type, so a width of 12 becomes
        // "width":"12".
        appendQuoted(out, getProperty(name).toString());
    }
}

bool Component::buildFromStored(const Value &object)
{
    if (!object.isRecord())
        return false;
    // The stored object becomes the map itself (nothing else holds it), so
    // its members keep their stored order and are not copied; the values that
    // create() gives for what it lacks follow. A frame read and written back
    // thus gives the text it came from.
    if (createsFromCatalogue()) {
        ComponentDefaults &defaults = ComponentDefaults::Instance();
        defaults.ensureLoaded();
        const QString kind = classDisplayName();
        _properties = object;
        defaults.writeProperties(kind, _properties, true);
        // The kind's counter advances for every component read; the fresh id
        // is made only when the stored object has none of its own.
        if (_properties.has(PropertyNames::ID))
            Components::Instance().countStored(kind);
        else
            _properties.set(PropertyNames::ID, Components::Instance().getUniqueId(kind));
    } else {
        // Here create() runs in full and its map serves as the fallback: a stored value wins, and
        // a created one, the id included, is used only where the stored object has none.
        create();
        const Value made = _properties;
        _properties = object;
        for (const auto &[name, value] : made.recordData()->entries())
            if (!_properties.has(name))
                _properties.set(name, value);
    }
    // Comes last because the id may have been stored or freshly made by either branch.
    Components::Instance().noteId(id());
    return true;
}

Value Component::copyMap() const
{
    return _properties.deepCopy();
}

// The copy points to the same parent but isn't entered in its child list, and it starts without a
// display object and marked for drawing.
void Component::copyInto(Component &target, bool asNew) const
{
    target._properties = copyMap();
    target._parent = _parent;
    target._component.reset();
    target._needDraw = true;
    target._isBuilding = false;
    // Without asNew the id is kept, which lets the copy stand for the same component in another
    // frame.
    if (asNew)
        target._properties.set(PropertyNames::ID, Components::Instance().getUniqueId(classDisplayName()));
}

std::shared_ptr<Component> Component::copy(bool asNew) const
{
    std::shared_ptr<Component> result = ComponentFactory::create(classDisplayName());
    // A kind the factory can't make is copied as a plain Component.
    if (!result)
        result = std::make_shared<Component>();
    copyInto(*result, asNew);
    return result;
}

// Binds the component to its display object, building one on first use, and repaints only when
// needed. The hooks run only for a newly built surface, on either side of the first
// applyProperties.
void Component::drawSurface(const SurfaceFactory &make, const SurfaceHook &beforeApply, const SurfaceHook &afterApply)
{
    Components &registry = Components::Instance();
    _inDraw = true;
    _component = registry.find(id());
    if (!_component) {
        _isBuilding = true;
        const std::shared_ptr<DisplayObject> surface = make();
        // Must be set before applyProperties, which names and updates the display object through
        // this member.
        _component = surface;
        if (beforeApply)
            beforeApply(surface);
        applyProperties();
        if (afterApply)
            afterApply(surface);
        // Registered only once applyProperties has named the surface with the id.
        registry.add(surface);
        _isBuilding = false;
        // A new surface is blank, so it is painted even if no property differed from what was last
        // rendered.
        _needDraw = true;
    } else {
        // The existing surface may last have shown another frame's values; applying this map
        // updates it and raises _needDraw where they differ.
        applyProperties();
    }
    _inDraw = false;
    if (_needDraw)
        redraw();
    // Cleared after redraw, so properties set while painting don't cause another repaint at the
    // next draw.
    _needDraw = false;
}

void Component::drawLeaf()
{
    drawSurface([] { return std::make_shared<Graphic>(); });
}

void Component::paintBox()
{
    // The size comes from the map, not from the display object; nothing is painted when that
    // object is missing or isn't a Graphic.
    if (auto graphic = std::dynamic_pointer_cast<Graphic>(_component))
        graphic->draw(width(), height());
}

} // namespace kestro
