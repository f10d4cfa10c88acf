// The picture decoders behind pictures from the server and the user's files
// (the picture control's, and the import's with its orientation): any bytes
// either fail to decode or give a picture within the limits that a picture
// control shows and paints.

#include "support/FuzzEnvironment.h"

#include "drawinglib/graphics/PictureControl.h"
#include "platform/display/Renderer.h"
#include "platform/media/PictureDecoder.h"

#include <memory>

using namespace kestro;
using kestro::fuzz::FuzzEnvironment;

KESTRO_FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzEnvironment::beginInput();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        const PictureDecoder::Result imported = PictureDecoder::decode(bytes);
        if (!imported.image.isNull()) {
            KESTRO_FUZZ_CHECK(imported.image.width() <= PictureDecoder::MAX_SIDE);
            KESTRO_FUZZ_CHECK(imported.image.height() <= PictureDecoder::MAX_SIDE);
            KESTRO_FUZZ_CHECK(qint64(imported.image.width()) * imported.image.height() <= PictureDecoder::MAX_PIXELS);
            PictureDecoder::applyOrientation(imported.image, imported.orientation);
        }
    }
    {
        const QImage picture = PictureControl::decode(bytes);
        if (!picture.isNull()) {
            KESTRO_FUZZ_CHECK(qint64(picture.sizeInBytes()) <= qint64(PictureControl::ALLOCATION_LIMIT_MB) * 1024 * 1024);
            auto control = std::make_shared<PictureControl>();
            control->setWidth(64);
            control->setHeight(48);
            control->setSource(picture);
            Renderer::snapshot(*control, QSize(64, 48), Qt::white);
            control->setMaintainAspectRatio(false);
            Renderer::snapshot(*control, QSize(64, 48), Qt::transparent);
        }
    }
    FuzzEnvironment::endInput();
    return 0;
}
