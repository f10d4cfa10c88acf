// The local server's render worker on uploaded pictures: the input is up to
// four frame pictures, separated by lines "===", as an upload would have
// stored them (only those whose header the upload takes: a picture no larger
// than a small page). The worker decodes them and makes the poster, or the
// GIF with its MP4; whatever it makes is whole: a poster of the grid of the
// decodable frames, a GIF of one frame per decodable picture.

#include "support/FuzzEnvironment.h"

#include "PictureHeader.h"
#include "RenderQueue.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

using namespace kestro;

namespace {

constexpr int PAGE = 128;

} // namespace

KESTRO_FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool poster = data[0] & 1;
    const int columns = (data[0] >> 1) % 4 + 1;
    const QList<QByteArray> pictures = fuzz::splitInput(data + 1, size - 1, "\n===\n", 4);
    QStringList paths;
    int decodable = 0;
    QSize cell;
    for (const QByteArray &picture : pictures) {
        const PictureHeader header = PictureHeader::read(picture);
        if (!header.isValid() || header.width > PAGE || header.height > PAGE)
            continue;
        const QString path = fuzz::FuzzEnvironment::scratchPath(QStringLiteral("frame%1.%2").arg(paths.size()).arg(header.extension()));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(picture) != picture.size())
            fuzz::FuzzEnvironment::fail("cannot write a frame");
        file.close();
        QImageReader reader(path);
        const QSize size = reader.size();
        if (size.isValid() && !size.isEmpty()) {
            if (cell.isEmpty())
                cell = size;
            decodable += !QImage(path).isNull();
        }
        paths << path;
    }
    const QString picturePath = fuzz::FuzzEnvironment::scratchPath(poster ? QStringLiteral("render.png") : QStringLiteral("render.gif"));
    const QString videoPath = fuzz::FuzzEnvironment::scratchPath(QStringLiteral("render.mp4"));
    QFile::remove(picturePath);
    QFile::remove(videoPath);
    const bool ok = RenderQueue::make(paths, poster, 40, columns, picturePath, videoPath);
    if (!ok)
        return 0;
    QImageReader made(picturePath);
    if (poster) {
        const QSize size = made.size();
        if (cell.isEmpty() || size.width() % cell.width() != 0 || size.height() % cell.height() != 0)
            fuzz::FuzzEnvironment::fail("a poster not made of whole cells");
    } else if (decodable > 0 && made.imageCount() != decodable) {
        fuzz::FuzzEnvironment::fail("a GIF without one frame per decodable picture");
    }
    return 0;
}
