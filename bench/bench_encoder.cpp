#include "applib/managers/Encoder.h"
#include "applib/managers/Logger.h"
#include "applib/utilities/BmpWriter.h"
#include "applib/utilities/GifWriter.h"
#include "platform/VirtualClock.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>

#include <benchmark/benchmark.h>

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

void gifFrame(benchmark::State &state)
{
    const QImage image = page();
    const int sample = int(state.range(0));
    for (auto _ : state) {
        GifWriter writer;
        writer.begin(100, true, sample);
        writer.addFrame(image);
        benchmark::DoNotOptimize(writer.finish());
    }
}
BENCHMARK(gifFrame)->Arg(1)->Arg(10)->Arg(15)->Arg(30)->Unit(benchmark::kMillisecond);

void bmp(benchmark::State &state)
{
    const QImage image = page();
    for (auto _ : state)
        benchmark::DoNotOptimize(BmpWriter::write(image));
}
BENCHMARK(bmp)->Unit(benchmark::kMillisecond);

void pngFast(benchmark::State &state)
{
    const QImage image = page();
    for (auto _ : state)
        benchmark::DoNotOptimize(Encoder::Instance().encodePNG(image));
}
BENCHMARK(pngFast)->Unit(benchmark::kMillisecond);

void jpeg(benchmark::State &state)
{
    const QImage image = page();
    for (auto _ : state)
        benchmark::DoNotOptimize(Encoder::Instance().encodeJPEG(image));
}
BENCHMARK(jpeg)->Unit(benchmark::kMillisecond);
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
