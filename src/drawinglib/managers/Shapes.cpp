/*
 * Turns a premade shape's document into a new component, fetching the document by name when it is
 * not held yet. A load goes from the held documents, or from a service call answered in onResult,
 * to buildShape, and then to the callback. Documents are kept in parsed form and copied for each
 * build, so one document can yield many independent shapes. Both the fetch and the build test the
 * document's structure, and a failure ends the load without a callback.
 */
#include "Shapes.h"

#include "ComponentDefaults.h"

#include "applib/managers/Logger.h"
#include "applib/managers/Service.h"
#include "drawinglib/common/PropertyNames.h"
#include "drawinglib/components/ComponentFactory.h"
#include "drawinglib/components/ShapeComponent.h"
#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"

namespace kestro {

namespace {
const QString CONTENT = QStringLiteral("content");
const QString COMPONENT = QStringLiteral("component");
// Serves both as the member name in the document and as the type name given to the component
// factory.
const QString SHAPE = QStringLiteral("Shape");

// Names come from the server: keep log lines short.
QString shown(const QString &name)
{
    return name.left(100);
}

} // namespace

Shapes::Shapes() = default;
Shapes::~Shapes() = default;

bool Shapes::isShapeDocument(const Value &document)
{
    const Value component = document.get(CONTENT).get(COMPONENT);
    // Only the outer structure is tested: an empty Shape record passes, and its contents are left
    // to buildFromStored.
    return document.isRecord() && component.isRecord() && component.get(SHAPE).isRecord() &&
           component.get(PropertyNames::NAME).toBool();
}

std::shared_ptr<ShapeComponent> Shapes::buildShape(const Value &document)
{
    if (!isShapeDocument(document)) {
        Logger::Instance().warn(QStringLiteral("Shapes: not a shape document"));
        return nullptr;
    }
    const Value content = document.get(CONTENT);
    ComponentDefaults &defaults = ComponentDefaults::Instance();
    defaults.ensureLoaded();
    defaults.buildShapeProperties(content);

    auto shape = std::dynamic_pointer_cast<ShapeComponent>(ComponentFactory::create(SHAPE));
    if (!shape)
        return nullptr;
    const Value component = content.get(COMPONENT);
    shape->setProperty(PropertyNames::NAME, component.get(PropertyNames::NAME));
    shape->create();

    // The reader adopts the stored object as the map: give it a copy, so the
    // held document stays as it came.
    const Value stored = component.get(SHAPE).deepCopy();
    // An id in the document would give every shape built from it the same
    // display object; the id from create() is kept instead.
    stored.remove(PropertyNames::ID);
    shape->buildFromStored(stored);
    // Only the root's stored id was removed above. Descendants get theirs from the document, so
    // they are renewed once the tree exists; otherwise two shapes from one document would share
    // them.
    shape->renewDescendantIds();
    return shape;
}

void Shapes::loadShape(const QString &name, const Value &callback)
{
    // The explicit Callback selects the other overload. If the value is no function, the shape is
    // still built, then dropped.
    loadShape(name, Callback([callback](const std::shared_ptr<ShapeComponent> &shape) {
                  if (callback.isFunction())
                      callback.call({Value(shape)});
              }));
}

void Shapes::loadShape(const QString &name, const Callback &callback)
{
    const auto held = _shapes.constFind(name);
    if (held != _shapes.constEnd()) {
        if (auto shape = buildShape(*held); shape && callback)
            callback(shape);
        return;
    }
    Service &service = Service::Instance();
    if (!service.hasMethod(GET_OPERATION)) {
        Logger::Instance().warn(QStringLiteral("Shapes: no \"getShape\" operation; shape ") + shown(name) +
                                QStringLiteral(" not loaded"));
        return;
    }
    const Lifetime::Watch watch = _lifetime.watch();
    // Shared by all copies of the handler, so a repeated answer cannot build a second shape or
    // call the callback twice. The watch is tested first, because this may be gone when the answer
    // comes.
    auto answered = std::make_shared<bool>(false);
    const Value handler = Value::callback([this, watch, answered, name, callback](const ValueList &args) {
        if (watch.expired() || *answered)
            return;
        *answered = true;
        onResult(name, args.empty() ? Value() : args.front(), callback);
    });
    service.call(service.method(GET_OPERATION), {Value(name), handler});
}

void Shapes::onResult(const QString &name, const Value &result, const Callback &callback)
{
    const Value text = result.isRecord() ? result.get(QStringLiteral("shape")) : Value();
    if (!text.isString()) {
        Logger::Instance().warn(QStringLiteral("Shapes: shape ") + shown(name) + QStringLiteral(" could not be fetched"));
        return;
    }
    const JsonReader::Result parsed = JsonReader::parse(text.toString());
    if (!parsed.ok || !isShapeDocument(parsed.value)) {
        Logger::Instance().warn(QStringLiteral("Shapes: shape ") + shown(name) +
                                QStringLiteral(" came as no shape document") +
                                (parsed.ok ? QString() : QStringLiteral(": ") + parsed.error));
        return;
    }
    // Held before building, so a callback that loads the same name again finds it here and makes
    // no second call.
    _shapes.insert(name, parsed.value);
    if (auto shape = buildShape(parsed.value); shape && callback)
        callback(shape);
}

QString Shapes::getShape(const QString &name) const
{
    const auto it = _shapes.constFind(name);
    if (it == _shapes.constEnd())
        return QString();
    return JsonWriter::write(*it);
}

void Shapes::setShape(const QString &name, const Value &document)
{
    // Replaces any document held under the name, untested; buildShape tests it at each load.
    _shapes.insert(name, document);
}

} // namespace kestro
