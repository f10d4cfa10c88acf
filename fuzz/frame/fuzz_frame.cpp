// A stored frame, as a kest brings it from the server or the disk: read into
// its component tree, drawn and painted, then written back; and the same text
// generated into a group. A frame that reads must write one JSON object with
// a member per root (what the server takes), which reads again into a frame
// writing the same text (a save never produces a frame that cannot be opened).

#include "support/FuzzEnvironment.h"

#include "drawinglib/application/models/Frame.h"
#include "drawinglib/components/Component.h"
#include "drawinglib/components/Group.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/Renderer.h"
#include "platform/json/JsonReader.h"

#include <QString>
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
        const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
        Frame frame;
        if (frame.build(text, QStringLiteral("json"))) {
            for (const auto &root : frame.components()) {
                // Twice, as the editor draws a frame again on every change:
                // the second draw takes the path of a display object that exists.
                root->draw();
                FuzzEnvironment::clock().advance(50);
                root->redraw();
                FuzzEnvironment::clock().advance(50);
                // A quarter of the page is enough to run every paint path.
                if (const auto display = root->displayObject())
                    Renderer::snapshot(*display, QSize(150, 150), Qt::white, QTransform::fromScale(0.25, 0.25));
            }
            const QString written = frame.serialize(QStringLiteral("json"));
            // One JSON object with a member per root, in order, whatever the
            // text read was (roots back to back, or of one kind).
            KESTRO_FUZZ_CHECK(JsonReader::parse(written).value.isRecord());
            const JsonReader::Members members = JsonReader::parseMembers(written);
            KESTRO_FUZZ_CHECK(members.ok && members.members.size() == frame.components().size());
            for (size_t i = 0; i < members.members.size(); ++i)
                KESTRO_FUZZ_CHECK(members.members[i].first == frame.components()[i]->classDisplayName());
            Frame again;
            KESTRO_FUZZ_CHECK(again.build(written, QStringLiteral("json")));
            KESTRO_FUZZ_CHECK(again.serialize(QStringLiteral("json")) == written);
            KESTRO_FUZZ_CHECK(frame.copyFrame()->serialize(QStringLiteral("json")) == written);
        }
        // The same text generated into a group, as a pasted or carried
        // component is: its root's members, drawn and written.
        auto group = std::make_shared<Group>();
        if (group->generate(QStringLiteral("json"), text)) {
            group->draw();
            FuzzEnvironment::clock().advance(50);
            const QString written = group->serialize(QStringLiteral("json"));
            auto again = std::make_shared<Group>();
            KESTRO_FUZZ_CHECK(again->build(written, QStringLiteral("json")));
            KESTRO_FUZZ_CHECK(again->serialize(QStringLiteral("json")) == written);
        }
    }
    FuzzEnvironment::endInput();
    return 0;
}
