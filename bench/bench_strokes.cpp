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
#include <QThreadPool>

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
BENCHMARK(BM_DrawFrameAllStrokesChanged)->Unit(benchmark::kMillisecond)->UseRealTime();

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
BENCHMARK(BM_DrawFrameNothingChanged)->Unit(benchmark::kMillisecond)->UseRealTime();

// The player's frame change on screen: strokes that changed are stroked
// again into their cached pictures, which are then composited.
// The argument is the size of the global thread pool (the cores render may use).
void BM_ShowFrameAllStrokesChanged(benchmark::State &state)
{
    setUp();
    const int poolSize = QThreadPool::globalInstance()->maxThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(int(state.range(0)));
    Frames frames;
    QImage target(PAGE, PAGE, QImage::Format_ARGB32_Premultiplied);
    frames.show(target);
    int frame = 0;
    for (auto _ : state) {
        frame = 1 - frame;
        frames.draw(frame);
        frames.show(target);
    }
    QThreadPool::globalInstance()->setMaxThreadCount(poolSize);
    Manager::destroyAll();
}
BENCHMARK(BM_ShowFrameAllStrokesChanged)->Arg(1)->Arg(4)->Arg(8)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare library on the same strokes: one QPainter stroking the 300 paths
// of a frame (built beforehand) into a 600 × 600 picture.
void BM_BareStrokeFrame(benchmark::State &state)
{
    setUp();
    Frames frames;
    std::vector<std::pair<QPainterPath, QPen>> strokes[2];
    for (int f = 0; f < 2; ++f)
        for (const auto &s : frames.frames[f]) {
            const std::vector<double> n = Sketch::readPoints(s->getProperty(QStringLiteral("points")));
            QPainterPath path;
            path.moveTo(std::trunc(n[0]), std::trunc(n[1]));
            for (size_t i = 2; i + 1 < n.size(); i += 2)
                path.lineTo(n[i], n[i + 1]);
            path.translate(s->getProperty(QStringLiteral("left")).toNumber(), s->getProperty(QStringLiteral("top")).toNumber());
            const quint32 c = s->getProperty(QStringLiteral("color")).toUInt();
            QPen pen(QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF), s->getProperty(QStringLiteral("thickness")).toUInt(),
                     Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            strokes[f].emplace_back(path, pen);
        }
    int frame = 0;
    for (auto _ : state) {
        frame = 1 - frame;
        QImage picture(PAGE, PAGE, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::white);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        for (const auto &[path, pen] : strokes[frame]) {
            p.setPen(pen);
            p.drawPath(path);
        }
        p.end();
        benchmark::DoNotOptimize(picture);
    }
    state.counters["strokes"] = STROKES;
    Manager::destroyAll();
}
BENCHMARK(BM_BareStrokeFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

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
BENCHMARK(BM_ShowFrameNothingChanged)->Unit(benchmark::kMillisecond)->UseRealTime();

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
BENCHMARK(BM_DrawFrameModelOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawFramePictureOnly(benchmark::State &state)
{
    setUp();
    Frames frames;
    for (auto _ : state)
        benchmark::DoNotOptimize(frames.picture());
    Manager::destroyAll();
}
BENCHMARK(BM_DrawFramePictureOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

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
BENCHMARK(BM_AppendLivePoints)->Arg(2500)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The point where the live stroke of n points stands (it zigzags across the page).
QPointF livePoint(int i)
{
    return QPointF(10 + (i % 580), 10 + (i / 580) * 2.5);
}

// Showing one new point of a live stroke already n points long: the point is
// appended, its segment added, and the page painted on screen.
void BM_ShowLivePoint(benchmark::State &state)
{
    setUp();
    const int n = int(state.range(0));
    auto page = std::make_shared<Sprite>();
    auto sketch = std::make_shared<Sketch>();
    sketch->create();
    sketch->setProperties(Value::record({{"width", PAGE}, {"height", PAGE}, {"thickness", 4}, {"points", "10,10,10.5,10.5"}}));
    sketch->draw();
    page->addChild(sketch->getComponent());
    QImage target(PAGE, PAGE, QImage::Format_ARGB32_Premultiplied);
    auto show = [&] {
        target.fill(Qt::white);
        QPainter painter(&target);
        Renderer::render(painter, *page);
    };
    int i = 0;
    for (; i < n; ++i) {
        sketch->appendPoint(livePoint(i).x(), livePoint(i).y());
        sketch->drawLastPoint();
    }
    show();
    for (auto _ : state) {
        const QPointF at = livePoint(i++ % n);
        sketch->appendPoint(at.x(), at.y());
        sketch->drawLastPoint();
        show();
    }
    Manager::destroyAll();
}
BENCHMARK(BM_ShowLivePoint)->Arg(2500)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare library: QPainter stroking the whole live path of n points onto
// the page (what showing a point costs when the stroke is drawn again) …
void BM_BareStrokeLivePath(benchmark::State &state)
{
    app();
    const int n = int(state.range(0));
    QPainterPath path;
    path.moveTo(10, 10);
    for (int i = 0; i < n; ++i)
        path.lineTo(livePoint(i));
    QImage target(PAGE, PAGE, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::white);
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    }
}
BENCHMARK(BM_BareStrokeLivePath)->Arg(2500)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();

// … and QPainter stroking only the newest segment onto a kept picture of the
// page, then compositing that picture (the least showing a point can cost).
void BM_BareLiveSegment(benchmark::State &state)
{
    app();
    QImage kept(PAGE + 4, PAGE + 4, QImage::Format_ARGB32_Premultiplied);
    kept.fill(Qt::transparent);
    QImage target(PAGE, PAGE, QImage::Format_ARGB32_Premultiplied);
    int i = 1;
    for (auto _ : state) {
        {
            QPainter k(&kept);
            k.setRenderHint(QPainter::Antialiasing);
            k.translate(2, 2);
            k.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            k.drawLine(livePoint(i - 1), livePoint(i));
        }
        ++i;
        target.fill(Qt::white);
        QPainter p(&target);
        p.drawImage(QPointF(-2, -2), kept);
    }
}
BENCHMARK(BM_BareLiveSegment)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
