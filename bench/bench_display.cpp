#include "platform/display/Renderer.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace kestro;

namespace {

constexpr int STAGE_W = 750;
constexpr int STAGE_H = 1314;
constexpr int OBJECTS = 500;

// A free-hand stroke of about 60 points with round joins and a filled blob, like a sketch.
void drawScribble(Graphics &g, QRandomGenerator &random)
{
    g.clear();
    g.beginFill(random.bounded(0xFFFFFF), 0.6);
    g.drawCircle(0, 0, 10 + random.bounded(20));
    g.endFill();
    g.lineStyle(4, random.bounded(0xFFFFFF), 1);
    double x = 0, y = 0;
    g.moveTo(x, y);
    for (int i = 0; i < 60; ++i) {
        x += (random.bounded(12.0) - 6.0) + 1;
        y += (random.bounded(12.0) - 6.0);
        g.lineTo(x, y);
    }
}

// The picture the renderer keeps of a shape: its drawing at scale 1 with a
// 2-pixel margin (built here with QPainter for the bare cases).
struct Picture {
    QImage image;
    QPointF origin;  // where the picture's top-left sits in the shape's units
};

Picture pictureOf(const Shape &shape)
{
    const QRectF bounds = shape.graphics().bounds();
    QImage image(int(std::ceil(bounds.width())) + 4, int(std::ceil(bounds.height())) + 4,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(2 - bounds.left(), 2 - bounds.top());
    shape.graphics().paint(p);
    return {image, bounds.topLeft() - QPointF(2, 2)};
}

struct Scene {
    std::shared_ptr<Stage> stage = std::make_shared<Stage>();
    std::vector<std::shared_ptr<Shape>> shapes;
    QImage target{STAGE_W, STAGE_H, QImage::Format_ARGB32_Premultiplied};
    QRandomGenerator random{42};

    Scene()
    {
        stage->setStageSize(STAGE_W, STAGE_H);
        for (int i = 0; i < OBJECTS; ++i) {
            auto s = std::make_shared<Shape>();
            drawScribble(s->graphics(), random);
            s->setPosition(random.bounded(STAGE_W), random.bounded(STAGE_H));
            stage->addChild(s);
            shapes.push_back(s);
        }
        paint();
    }
    void paint()
    {
        target.fill(Qt::white);
        QPainter p(&target);
        Renderer::render(p, *stage);
        stage->markPainted();
    }
};

QGuiApplication *app()
{
    static int argc = 1;
    static char name[] = "bench_display";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    return instance;
}

void BM_RepaintTransformsOnly(benchmark::State &state)
{
    app();
    Scene scene;
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (auto &s : scene.shapes) {
            s->setX(s->x() + (frame % 2 ? 1 : -1));
            s->setRotation(s->rotation() + 3);
            s->setAlpha(0.5 + 0.5 * std::sin(frame * 0.1));
        }
        scene.paint();
    }
    state.counters["objects"] = OBJECTS;
}
BENCHMARK(BM_RepaintTransformsOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The common case while editing: objects slide and fade, none turns.
void BM_RepaintMovesOnly(benchmark::State &state)
{
    app();
    Scene scene;
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (auto &s : scene.shapes) {
            s->setPosition(s->x() + (frame % 2 ? 1.5 : -1.5), s->y() + 0.25);
            s->setAlpha(0.5 + 0.5 * std::sin(frame * 0.1));
        }
        scene.paint();
    }
    state.counters["objects"] = OBJECTS;
}
BENCHMARK(BM_RepaintMovesOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RepaintAllGraphicsChanged(benchmark::State &state)
{
    app();
    Scene scene;
    for (auto _ : state) {
        for (auto &s : scene.shapes)
            drawScribble(s->graphics(), scene.random);
        scene.paint();
    }
    state.counters["objects"] = OBJECTS;
}
BENCHMARK(BM_RepaintAllGraphicsChanged)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare library on the same pictures: one QPainter compositing the 500
// kept pictures at the places and alphas the repaints above give them. With
// turned = 1 each is also turned and smoothed, as plain QPainter does it
// (the raster engine hands every such draw to its thread pool).
void BM_BareComposite(benchmark::State &state)
{
    app();
    Scene scene;
    const bool turned = state.range(0) != 0;
    std::vector<Picture> pictures;
    for (const auto &s : scene.shapes)
        pictures.push_back(pictureOf(*s));
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        scene.target.fill(Qt::white);
        QPainter p(&scene.target);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setOpacity(0.5 + 0.5 * std::sin(frame * 0.1));
        for (size_t i = 0; i < pictures.size(); ++i) {
            const auto &s = *scene.shapes[i];
            QTransform t = QTransform::fromTranslate(s.x() + (frame % 2 ? 1 : -1), s.y());
            if (turned)
                t.rotate(s.rotation() + 3 * frame);
            p.setTransform(t);
            p.drawImage(pictures[i].origin, pictures[i].image);
        }
    }
    state.counters["objects"] = OBJECTS;
}
BENCHMARK(BM_BareComposite)->Arg(0)->Arg(1)->ArgName("turned")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
