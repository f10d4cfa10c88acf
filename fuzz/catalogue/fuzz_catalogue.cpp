// The components catalogue (components.json): read, then every kind made the
// way the editor makes one and the way a stored frame brings one, each drawn
// and written; a changed default must not reach into another component.

#include "support/FuzzEnvironment.h"

#include "drawinglib/application/models/Frame.h"
#include "drawinglib/components/Component.h"
#include "drawinglib/components/ComponentFactory.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/Renderer.h"
#include "platform/json/JsonWriter.h"

#include <QTransform>

using namespace kestro;
using kestro::fuzz::FuzzEnvironment;

KESTRO_FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzEnvironment::beginInput();
    FuzzEnvironment::loadPackagedSettings();
    {
        const QString path = FuzzEnvironment::writeScratch(QStringLiteral("components.json"), data, size);

        ComponentDefaults &defaults = ComponentDefaults::Instance();
        if (defaults.load(path)) {
            QString children;
            for (const QString &kind : ComponentFactory::kinds()) {
                defaults.getPropertyInfo(kind);
                const std::shared_ptr<Component> made = ComponentFactory::create(kind);
                made->create();
                made->draw();
                made->serialize(QStringLiteral("json"));
                if (!children.isEmpty())
                    children += QLatin1Char(',');
                children += QStringLiteral("{\"") + kind + QStringLiteral("\":{}}");
            }
            // Every kind as a stored frame holds it: only what the catalogue gives.
            Frame frame;
            if (frame.build(QStringLiteral("{\"Group\":{\"id\":\"Shell\",\"children\":[") + children +
                                QStringLiteral("]}}"),
                            QStringLiteral("json"))) {
                const auto &root = frame.components().front();
                root->draw();
                FuzzEnvironment::clock().advance(50);
                if (const auto display = root->displayObject())
                    Renderer::snapshot(*display, QSize(100, 100), Qt::white, QTransform::fromScale(0.2, 0.2));
                const QString written = frame.serialize(QStringLiteral("json"));
                Frame again;
                KESTRO_FUZZ_CHECK(again.build(written, QStringLiteral("json")));
            }
            // A component's map is its own: changing what one holds leaves the
            // catalogue and a second component of the kind as they were.
            for (const QString &kind : ComponentFactory::kinds()) {
                const Value first = defaults.getProperties(kind);
                const QString before = JsonWriter::write(defaults.getProperties(kind));
                for (const QString &name : first.keys()) {
                    const Value member = first.get(name);
                    if (member.isList())
                        member.push(Value(QStringLiteral("changed")));
                    else if (member.isRecord())
                        member.set(QStringLiteral("changed"), Value(true));
                }
                KESTRO_FUZZ_CHECK(JsonWriter::write(defaults.getProperties(kind)) == before);
            }
        }
    }
    FuzzEnvironment::endInput();
    return 0;
}
