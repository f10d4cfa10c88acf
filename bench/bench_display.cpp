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
BENCHMARK(BM_RepaintTransformsOnly)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_RepaintMovesOnly)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_RepaintAllGraphicsChanged)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
