#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "drawinglib/components/Sketch.h"
#include "drawinglib/graphics/Graphic.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "drawinglib/managers/Components.h"
#include "platform/display/Renderer.h"
#include "platform/display/Sprite.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace kestro;

namespace {

constexpr int PAGE = 600;
constexpr int STROKES = 300;
constexpr int POINTS = 200;

// A free-hand stroke of n points as a hand draws it: steps of about 1.2
// units along a smoothly turning direction, inside a box of 150 × 150.
QString strokeText(QRandomGenerator &random, int n)
{
    QString out;
    const double heading = random.bounded(6.28);
    const double bend = 0.02 + random.bounded(0.05);
    double x = 75, y = 75;
    for (int i = 0; i < n; ++i) {
        const double direction = heading + std::sin(i * bend) * 1.5;
        x = std::clamp(x + std::cos(direction) * 1.2, 0.0, 150.0);
        y = std::clamp(y + std::sin(direction) * 1.2, 0.0, 150.0);
        if (i)
            out += QLatin1Char(',');
        out += Value::numberToString(std::floor(x * 2) / 2);
        out += QLatin1Char(',');
        out += Value::numberToString(std::floor(y * 2) / 2);
    }
    return out;
}

// Two frames of the same 300 strokes (same ids, different points), as the
// player holds them, on one page.
struct Frames {
    std::shared_ptr<Sprite> page = std::make_shared<Sprite>();
    std::vector<std::shared_ptr<Sketch>> frames[2];
    QRandomGenerator random{7};

    Frames()
    {
        for (int i = 0; i < STROKES; ++i) {
            auto sketch = std::make_shared<Sketch>();
            sketch->create();
            sketch->setProperties(Value::record({{"left", random.bounded(PAGE - 150)},
                                                 {"top", random.bounded(PAGE - 150)},
                                                 {"width", 150},
                                                 {"height", 150},
                                                 {"color", random.bounded(0xFFFFFF)},
                                                 {"thickness", 2 + random.bounded(8)},
                                                 {"points", strokeText(random, POINTS)}}));
            auto other = std::static_pointer_cast<Sketch>(sketch->copy());
            other->setProperties(Value::record({{"points", strokeText(random, POINTS)}}));
            frames[0].push_back(sketch);
            frames[1].push_back(other);
        }
        draw(0);
        for (auto &s : frames[0])
            page->addChild(s->getComponent());
    }

    // What the player does per leaf: draw it, then record its map as the last shown.
    void draw(int frame)
    {
        for (auto &s : frames[frame]) {
            s->draw();
            Components::Instance().addProperties(s->id(), s->getProperties());
        }
    }

    QImage picture() { return Renderer::snapshot(*page, QSize(PAGE, PAGE), Qt::white); }

    // The page shown on screen: each stroke's picture is cached and stroked
    // again only when its drawing changed.
    void show(QImage &target)
    {
        target.fill(Qt::white);
        QPainter painter(&target);
        Renderer::render(painter, *page);
    }
};

QGuiApplication *app()
{
    static int argc = 1;
    static char name[] = "bench_strokes";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    return instance;
}

void setUp()
{
    app();
    Manager::destroyAll();
    Logger::Instance().setEchoToDebugOutput(false);
    ComponentDefaults::Instance().load(ComponentDefaults::DEFAULT_URL);
}

// A frame change where every stroke differs: each of the 300 repaints from
// its 200 points, and the page is drawn into a 600 × 600 picture.
void BM_DrawFrameAllStrokesChanged(benchmark::State &state)
{
    setUp();
    Frames frames;
    int frame = 0;
    for (auto _ : state) {
        frame = 1 - frame;
        frames.draw(frame);
        benchmark::DoNotOptimize(frames.picture());
    }
    state.counters["strokes"] = STROKES;
    state.counters["points"] = POINTS;
    Manager::destroyAll();
}
BENCHMARK(BM_DrawFrameAllStrokesChanged)->Unit(benchmark::kMillisecond);

// A frame change where nothing differs: the repaint test skips every stroke,
// and the page is drawn from the cached pictures.
void BM_DrawFrameNothingChanged(benchmark::State &state)
{
    setUp();
    Frames frames;
    for (auto _ : state) {
        frames.draw(0);
        benchmark::DoNotOptimize(frames.picture());
    }
    state.counters["strokes"] = STROKES;
    Manager::destroyAll();
}
BENCHMARK(BM_DrawFrameNothingChanged)->Unit(benchmark::kMillisecond);

// The player's frame change on screen: strokes that changed are stroked
// again into their cached pictures, which are then composited.
void BM_ShowFrameAllStrokesChanged(benchmark::State &state)
{
    setUp();
    Frames frames;
    QImage target(PAGE, PAGE, QImage::Format_ARGB32_Premultiplied);
    frames.show(target);
    int frame = 0;
    for (auto _ : state) {
        frame = 1 - frame;
        frames.draw(frame);
        frames.show(target);
    }
    Manager::destroyAll();
}
BENCHMARK(BM_ShowFrameAllStrokesChanged)->Unit(benchmark::kMillisecond);

void BM_ShowFrameNothingChanged(benchmark::State &state)
{
    setUp();
    Frames frames;
    QImage target(PAGE, PAGE, QImage::Format_ARGB32_Premultiplied);
    frames.show(target);
    for (auto _ : state) {
        frames.draw(0);
        frames.show(target);
    }
    Manager::destroyAll();
}
BENCHMARK(BM_ShowFrameNothingChanged)->Unit(benchmark::kMillisecond);

// The two halves of a frame change, apart: the model's draw, and the picture.
void BM_DrawFrameModelOnly(benchmark::State &state)
{
    setUp();
    Frames frames;
    int frame = 0;
    for (auto _ : state) {
        frame = 1 - frame;
        frames.draw(frame);
    }
    Manager::destroyAll();
}
BENCHMARK(BM_DrawFrameModelOnly)->Unit(benchmark::kMillisecond);

void BM_DrawFramePictureOnly(benchmark::State &state)
{
    setUp();
    Frames frames;
    for (auto _ : state)
        benchmark::DoNotOptimize(frames.picture());
    Manager::destroyAll();
}
BENCHMARK(BM_DrawFramePictureOnly)->Unit(benchmark::kMillisecond);

// Live drawing: the tool appends each point to the stroke and adds the
// newest segment. The time per point must not grow with the stroke.
void BM_AppendLivePoints(benchmark::State &state)
{
    setUp();
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Components::Instance().removeAll();
        auto sketch = std::make_shared<Sketch>();
        sketch->create();
        sketch->setProperties(Value::record({{"width", PAGE}, {"height", PAGE}, {"points", "10,10,10.5,10.5"}}));
        sketch->draw();
        state.ResumeTiming();
        for (int i = 0; i < n; ++i) {
            sketch->appendPoint(10 + (i % 580), 10 + (i / 580) * 2.5);
            sketch->drawLastPoint();
        }
        benchmark::DoNotOptimize(sketch->getProperty(QStringLiteral("points")));
    }
    state.SetItemsProcessed(state.iterations() * n);
    Manager::destroyAll();
}
BENCHMARK(BM_AppendLivePoints)->Arg(2500)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
