#include "BareGif.h"
#include "applib/managers/Encoder.h"
#include "applib/managers/Logger.h"
#include "applib/utilities/BmpWriter.h"
#include "applib/utilities/GifWriter.h"
#include "platform/VirtualClock.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cmath>
#include <memory>

using namespace kestro;

namespace {
// A page the size of a kest with soft gradients and hard edges, which is what
// the quantiser finds hardest.
QImage page()
{
    QImage image(600, 600, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 600, 600);
    g.setColorAt(0, QColor(250, 240, 220));
    g.setColorAt(1, QColor(40, 90, 160));
    p.fillRect(image.rect(), g);
    p.setPen(QPen(Qt::black, 6));
    for (int i = 0; i < 12; ++i)
        p.drawEllipse(QPointF(300, 300), 20.0 + 22 * i, 14.0 + 18 * i);
    return image;
}

// A picture of many thousand colours (hue across, lightness down, a soft
// ripple), where the quantiser's speed shows in the result.
QImage photo()
{
    QImage image(300, 300, QImage::Format_ARGB32);
    for (int y = 0; y < 300; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < 300; ++x) {
            const double ripple = 0.5 + 0.5 * std::sin(x * 0.1) * std::cos(y * 0.14);
            row[x] = QColor::fromHsvF(x / 300.0, 0.3 + 0.6 * ripple, 0.25 + 0.75 * (1.0 - y / 300.0)).rgb();
        }
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    for (int i = 0; i < 8; ++i)
        p.drawEllipse(QPointF(150, 150), 15.0 + 16 * i, 10.0 + 13 * i);
    return image;
}

// One frame through our writer at a sample factor (the quantiser speed it maps
// to is shown), on the kest-like page and on the many-colour photo.
void gifFrame(benchmark::State &state, const QImage &image)
{
    const int sample = int(state.range(0));
    QByteArray bytes;
    for (auto _ : state) {
        GifWriter writer;
        writer.begin(100, true, sample);
        writer.addFrame(image);
        bytes = writer.finish();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["speed"] = GifWriter::speedForSampleFactor(sample);
    state.counters["meanError"] = bench::meanError({image}, bytes);
}
BENCHMARK_CAPTURE(gifFrame, page, page())->Arg(1)->Arg(10)->Arg(15)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(gifFrame, photo, photo())->Arg(1)->Arg(10)->Arg(15)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare libraries at each quantiser speed: time and mean error, the table
// the sample factors' mapping is chosen from.
void bareGifFrame(benchmark::State &state, const QImage &image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    const int speed = int(state.range(0));
    QByteArray bytes;
    for (auto _ : state) {
        bytes = bench::bareGif({rgba}, speed);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["speed"] = speed;
    state.counters["meanError"] = bench::meanError({rgba}, bytes);
}
BENCHMARK_CAPTURE(bareGifFrame, page, page())->DenseRange(1, 10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(bareGifFrame, photo, photo())->DenseRange(1, 10)->Unit(benchmark::kMillisecond)->UseRealTime();

void bmp(benchmark::State &state)
{
    const QImage image = page();
    for (auto _ : state)
        benchmark::DoNotOptimize(BmpWriter::write(image));
}
BENCHMARK(bmp)->Unit(benchmark::kMillisecond)->UseRealTime();

void pngFast(benchmark::State &state)
{
    const QImage image = page();
    for (auto _ : state)
        benchmark::DoNotOptimize(Encoder::Instance().encodePNG(image));
}
BENCHMARK(pngFast)->Unit(benchmark::kMillisecond)->UseRealTime();

void jpeg(benchmark::State &state)
{
    const QImage image = page();
    for (auto _ : state)
        benchmark::DoNotOptimize(Encoder::Instance().encodeJPEG(image));
}
BENCHMARK(jpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// Qt's own JPEG writer, which the encoder used before: for comparison only.
void qtJpegWriter(benchmark::State &state)
{
    const QImage image = page();
    const int quality = int(Encoder::Instance().jpegQuality());
    for (auto _ : state) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(quality);
        writer.write(image);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(qtJpegWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare library on the same pixels at the same settings (quality, 4:2:0,
// accurate DCT), its handle kept and its output copied out as ours is.
void bareTurboJpeg(benchmark::State &state)
{
    const QImage image = page();
    tjhandle handle = tjInitCompress();
    const int quality = int(Encoder::Instance().jpegQuality());
    for (auto _ : state) {
        unsigned char *out = nullptr;
        unsigned long size = 0;
        tjCompress2(handle, image.constBits(), image.width(), int(image.bytesPerLine()), image.height(), TJPF_BGRX,
                    &out, &size, TJSAMP_420, quality, TJFLAG_ACCURATEDCT);
        QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(size));
        benchmark::DoNotOptimize(bytes);
        tjFree(out);
    }
    tjDestroy(handle);
}
BENCHMARK(bareTurboJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Clock::install(std::make_unique<VirtualClock>());
    Logger::Instance().setEchoToDebugOutput(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Manager::destroyAll();
    return 0;
}
