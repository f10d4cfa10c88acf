#include "JpegWriter.h"

#include <turbojpeg.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace kestro {

namespace {
// The accurate DCT, as Qt's writer uses: TurboJPEG's own default is the fast
// one, which writes other (slightly worse) coefficients at the same quality.
constexpr int FLAGS = TJFLAG_ACCURATEDCT;

struct HandleDeleter {
    void operator()(void *handle) const { tjDestroy(handle); }
};

// One compressor per thread: creating one costs about as much as a small picture.
tjhandle compressor()
{
    thread_local std::unique_ptr<void, HandleDeleter> handle(tjInitCompress());
    return handle.get();
}

bool isGrey(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_Grayscale8:
        return true;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8: {
        // Qt's isGrayscale() says no for every 1-bit picture.
        const QList<QRgb> table = image.colorTable();
        return std::all_of(table.begin(), table.end(), [](QRgb c) { return qIsGray(c); });
    }
    default:
        return false;
    }
}

// The TurboJPEG layout of the picture's rows, or -1 when they must be converted.
int pixelFormat(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        // 0xAARRGGBB words: blue first in memory on little-endian machines.
        return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? TJPF_BGRX : TJPF_XRGB;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return TJPF_RGBX;
    case QImage::Format_RGB888:
        return TJPF_RGB;
    case QImage::Format_BGR888:
        return TJPF_BGR;
    case QImage::Format_Grayscale8:
        return TJPF_GRAY;
    default:
        return -1;
    }
}
// The picture's resolution in dots per inch in the JFIF header, where the
// library writes "no unit, 1:1"; Qt's writer keeps it the same way.
void writeDensity(QByteArray &bytes, const QImage &image)
{
    static const char jfif[] = "\xFF\xD8\xFF\xE0\x00\x10JFIF"; // and its closing zero
    if (bytes.size() < 18 || !bytes.startsWith(QByteArrayView(jfif, sizeof(jfif))))
        return;
    const auto dpi = [](int dotsPerMeter) { return std::clamp(qRound(dotsPerMeter * 0.0254), 0, 0xFFFF); };
    const int x = dpi(image.dotsPerMeterX());
    const int y = dpi(image.dotsPerMeterY());
    char *header = bytes.data();
    header[13] = 1; // dots per inch
    header[14] = char(x >> 8);
    header[15] = char(x & 0xFF);
    header[16] = char(y >> 8);
    header[17] = char(y & 0xFF);
}
} // namespace

QByteArray JpegWriter::write(const QImage &image, int quality, QString *error)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    const bool grey = isGrey(image);
    QImage converted;
    const QImage *source = &image;
    if (grey && image.format() != QImage::Format_Grayscale8) {
        converted = image.convertToFormat(QImage::Format_Grayscale8);
        source = &converted;
    } else if (pixelFormat(image.format()) < 0) {
        converted = image.convertToFormat(QImage::Format_RGB32);
        source = &converted;
    }
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QByteArray();
    };
    if (source->isNull() || source->bytesPerLine() > std::numeric_limits<int>::max())
        return fail(QStringLiteral("picture not converted"));
    tjhandle handle = compressor();
    if (!handle)
        return fail(QString::fromLocal8Bit(tjGetErrorStr2(nullptr)));
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    const int failed = tjCompress2(handle, source->constBits(), source->width(), int(source->bytesPerLine()),
                                   source->height(), pixelFormat(source->format()), &jpeg, &size,
                                   grey ? TJSAMP_GRAY : TJSAMP_420, std::clamp(quality, 1, 100), FLAGS);
    QByteArray bytes;
    if (!failed && jpeg) {
        bytes = QByteArray(reinterpret_cast<const char *>(jpeg), qsizetype(size));
        writeDensity(bytes, image);
    } else
        fail(QString::fromLocal8Bit(tjGetErrorStr2(handle)));
    tjFree(jpeg);
    return bytes;
}

} // namespace kestro
