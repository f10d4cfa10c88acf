// Premade shape documents, as "getShape" answers them: read, built into a
// Shape, every record's value fanned out to the parts it names, drawn and
// written, then built again from the held document. A fan-out must end in time linear in the shape's size.

#include "support/FuzzEnvironment.h"

#include "applib/managers/Service.h"
#include "drawinglib/components/ShapeComponent.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "drawinglib/managers/Shapes.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/Renderer.h"
#include "platform/json/JsonReader.h"

#include <QTransform>

using namespace kestro;
using kestro::fuzz::FuzzEnvironment;

KESTRO_FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzEnvironment::beginInput();
    FuzzEnvironment::loadPackagedSettings();
    FuzzEnvironment::loadPackagedCatalogue();
    {
        // The service answers "getShape" with the input as the shape's text,
        // as the app's client hands on the server's reply.
        const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
        Service::Instance().addService(Shapes::GET_OPERATION, Value::function([text](const ValueList &args) {
            const Value callback = args.size() > 1 ? args[1] : Value();
            const Value options = args.size() > 2 ? args[2] : Value();
            callback(Value::record({{QStringLiteral("shape"), Value(text)}}));
            if (options.isRecord() && options.get(QStringLiteral("complete")).isFunction())
                options.get(QStringLiteral("complete")).call();
            return Value();
        }));
        Shapes &shapes = Shapes::Instance();
        const QString name = QStringLiteral("Fuzzed");
        std::shared_ptr<ShapeComponent> built;
        shapes.loadShape(name, [&built](const std::shared_ptr<ShapeComponent> &shape) { built = shape; });
        if (built) {
            // What the property bar does: every record of the shape set to
            // its default, then to a new value, applied.
            const Value records = ComponentDefaults::Instance().getShapePropertyInfo(built->shapeName());
            if (const ValueRecord *entries = records.recordData()) {
                const auto snapshot = entries->entries();
                for (const auto &[property, record] : snapshot) {
                    built->setProperty(property, record.get(QStringLiteral("defaultValue")));
                    built->setProperty(property, Value(QStringLiteral("0x336699")), true);
                }
            }
            built->draw();
            FuzzEnvironment::clock().advance(50);
            if (const auto display = built->displayObject())
                Renderer::snapshot(*display, QSize(100, 100), Qt::white, QTransform::fromScale(0.5, 0.5));
            built->serialize(QStringLiteral("json"));
            built->copy(true)->serialize(QStringLiteral("json"));
            // The document is held now: a second shape of the name is built from it.
            KESTRO_FUZZ_CHECK(JsonReader::parse(shapes.getShape(name)).ok);
            std::shared_ptr<ShapeComponent> second;
            shapes.loadShape(name, [&second](const std::shared_ptr<ShapeComponent> &shape) { second = shape; });
            KESTRO_FUZZ_CHECK(second && second->id() != built->id());
        }
    }
    FuzzEnvironment::endInput();
    return 0;
}
