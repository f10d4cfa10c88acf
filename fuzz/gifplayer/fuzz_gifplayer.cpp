// The render viewer's GIF player on GIF bytes from the server: any bytes are
// refused or play, the shown frame always the canvas's size and within the
// player's bounds, never more than one frame decoded ahead, every delay
// positive, through loops and broken frames.

#include "support/FuzzEnvironment.h"

#include "platform/display/GifPlayer.h"

#include <memory>

using namespace kestro;
using kestro::fuzz::FuzzEnvironment;

KESTRO_FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzEnvironment::beginInput();
    {
        const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
        auto player = std::make_shared<GifPlayer>();
        if (player->load(bytes)) {
            const QSize canvas = player->gifSize();
            KESTRO_FUZZ_CHECK(canvas.width() <= GifPlayer::MAX_SIDE && canvas.height() <= GifPlayer::MAX_SIDE);
            KESTRO_FUZZ_CHECK(qint64(canvas.width()) * canvas.height() <= GifPlayer::MAX_PIXELS);
            player->play();
            for (int step = 0; step < 40; ++step) {
                KESTRO_FUZZ_CHECK(player->bitmapData().size() == canvas);
                KESTRO_FUZZ_CHECK(player->framesAhead() <= 1);
                KESTRO_FUZZ_CHECK(player->currentDelay() > 0);
                FuzzEnvironment::clock().advance(player->currentDelay());
            }
            KESTRO_FUZZ_CHECK(player->decodes() <= 42);
        } else {
            KESTRO_FUZZ_CHECK(player->bitmapData().isNull());
        }
        player->dispose();
    }
    FuzzEnvironment::endInput();
    return 0;
}
