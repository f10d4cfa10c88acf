// The server's records read from its replies: the first byte picks the kind
// of record and whether the rest is its JSON or its XML; then every reader
// of the record's fields answers, and a copy holds the same fields.

#include "support/FuzzEnvironment.h"

#include "applib/application/models/Comment.h"
#include "applib/application/models/Like.h"
#include "applib/application/models/Notification.h"
#include "applib/application/models/User.h"
#include "drawinglib/application/models/Asset.h"
#include "drawinglib/application/models/Story.h"
#include "platform/json/JsonWriter.h"

#include <memory>

using namespace kestro;
using kestro::fuzz::FuzzEnvironment;

namespace {

// One record is made, filled from the input's text and compared through its properties written as
// JSON, both around a refused build and against its copy. The field readers run on the record even
// when the build failed, since a record in its first state must answer too, and then on the copy.
// Their results are dropped.
std::shared_ptr<Model> makeRecord(int kind)
{
    switch (kind % 7) {
    case 0: return std::make_shared<Model>();
    case 1: return std::make_shared<User>();
    case 2: return std::make_shared<Comment>();
    case 3: return std::make_shared<Like>();
    case 4: return std::make_shared<Notification>();
    case 5: return std::make_shared<Story>();
    default: return std::make_shared<Asset>();
    }
}

// Chooses the getters by the record's dynamic type, so a plain Model has only its id read. The
// first matching cast wins: a type derived from another one tested here must come before it.
void readFields(Model &record)
{
    record.id();
    if (auto *user = dynamic_cast<User *>(&record)) {
        user->name();
        user->username();
        user->isNewUser();
        user->imageURL();
    } else if (auto *comment = dynamic_cast<Comment *>(&record)) {
        comment->createDate();
        comment->comment();
    } else if (auto *like = dynamic_cast<Like *>(&record)) {
        like->createDate();
    } else if (auto *notification = dynamic_cast<Notification *>(&record)) {
        notification->createDate();
        notification->isRead();
    } else if (auto *story = dynamic_cast<Story *>(&record)) {
        story->width();
        story->height();
        story->recipients();
        for (const auto &asset : story->assets()) {
            asset->cacheName();
            asset->type();
        }
        for (const auto &like : story->likes())
            like->createDate();
        for (const auto &comment : story->comments())
            comment->createDate();
        story->storyType();
    } else if (auto *asset = dynamic_cast<Asset *>(&record)) {
        asset->cacheName();
        asset->type();
        asset->url();
    }
}

} // namespace

KESTRO_FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // Begun only after the size check, so the early return leaves no input open.
    FuzzEnvironment::beginInput();
    {
        // The low seven bits give the kind and the top bit the format: 0x85 gives 5, a Story, read
        // as XML.
        const std::shared_ptr<Model> record = makeRecord(data[0] & 0x7f);
        const bool xml = data[0] & 0x80;
        const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
        // Taken before the build, which works on this same record.
        const QString before = JsonWriter::write(record->getProperties());
        const bool read = record->build(text, xml ? QStringLiteral("xml") : QStringLiteral("json"));
        // A text the record refuses leaves it as it was.
        if (!read)
            KESTRO_FUZZ_CHECK(JsonWriter::write(record->getProperties()) == before);
        readFields(*record);
        const std::shared_ptr<Model> copy = record->copy();
        KESTRO_FUZZ_CHECK(JsonWriter::write(copy->getProperties()) == JsonWriter::write(record->getProperties()));
        readFields(*copy);
        // Both formats are written, whichever one was read.
        record->serialize(QStringLiteral("json"));
        record->serialize(QStringLiteral("xml"));
    }
    // The block has ended by here, so its hold on the record and the copy is released first.
    FuzzEnvironment::endInput();
    return 0;
}
