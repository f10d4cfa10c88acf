#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "drawinglib/application/controllers/EditorController.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/commands/TreePath.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/components/Rectangle.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "drawinglib/players/ComponentPlayer.h"
#include "platform/display/Renderer.h"
#include "platform/display/Sprite.h"

#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace kestro;

namespace {
constexpr int FRAMES = 24;
constexpr int COMPONENTS = 300;
constexpr int PAGE = 600;

QGuiApplication *app()
{
    static int argc = 1;
    static char name[] = "bench_player";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    return instance;
}

double leftOf(int i, int frame)
{
    // Each frame moves a tenth of the components on from the frame before.
    int moves = 0;
    for (int f = 1; f <= frame; ++f)
        moves += (i % 10 == f % 10) ? 1 : 0;
    return (i * 7 + moves * 15) % (PAGE - 20);
}
double topOf(int i) { return (i * 13) % (PAGE - 20); }

// A 24-frame kest of 300 filled rectangles under the same ids, shown through
// the player on a canvas hosted at the origin.
struct Kest {
    std::shared_ptr<Story> story = std::make_shared<Story>();
    std::shared_ptr<ComponentPlayer> player;
    std::shared_ptr<Sprite> host = std::make_shared<Sprite>();

    Kest()
    {
        app();
        Manager::destroyAll();
        Logger::Instance().setEchoToDebugOutput(false);
        Logger::Instance().setMinLevel(Logger::FATAL);
        Configuration &configuration = Configuration::Instance();
        configuration.setProperty(QStringLiteral("StoryWidth"), QString::number(PAGE));
        configuration.setProperty(QStringLiteral("StoryHeight"), QString::number(PAGE));
        ComponentDefaults::Instance().load(ComponentDefaults::DEFAULT_URL);
        story->create(FRAMES);
        for (int f = 0; f < FRAMES; ++f) {
            auto shell = story->frames()[size_t(f)]->components().front();
            shell->getProperties().set(QStringLiteral("width"), PAGE);
            shell->getProperties().set(QStringLiteral("height"), PAGE);
            auto base = std::static_pointer_cast<Group>(shell)->getChildComponentAtIndex(0);
            base->getProperties().set(QStringLiteral("left"), 0);
            base->getProperties().set(QStringLiteral("top"), 0);
            auto canvas = TreePath::findGroup({"Shell", "Base", "Canvas"}, *story->frames()[size_t(f)]);
            for (int i = 0; i < COMPONENTS; ++i) {
                auto box = std::make_shared<Rectangle>();
                box->create();
                box->setId(QStringLiteral("r%1").arg(i));
                box->setProperty(QStringLiteral("left"), leftOf(i, f));
                box->setProperty(QStringLiteral("top"), topOf(i));
                box->setProperty(QStringLiteral("width"), 20);
                box->setProperty(QStringLiteral("height"), 20);
                box->setProperty(QStringLiteral("backgroundColor"), 0x3366AA + i);
                box->setProperty(QStringLiteral("backgroundAlpha"), 1);
                canvas->addChildComponent(box);
            }
        }
        player = std::make_shared<ComponentPlayer>(story);
        player->addFrames(0, story->frames());
        host->addChild(player->canvas());
        player->renderFrame(0);
    }
    ~Kest()
    {
        player.reset();
        Manager::destroyAll();
    }
};

// One played frame: the player reconciles the display with the next frame
// (30 of 300 components moved), then the page is repainted.
void playFrames(benchmark::State &state)
{
    Kest kest;
    QImage screen(PAGE, PAGE, QImage::Format_ARGB32_Premultiplied);
    unsigned frame = 0;
    for (auto _ : state) {
        frame = (frame + 1) % FRAMES;
        kest.player->renderFrame(frame);
        screen.fill(Qt::white);
        QPainter painter(&screen);
        Renderer::render(painter, *kest.player->canvas());
    }
    state.counters["PlaySpeed_ms"] = 70;
}
void BM_PlayerFrame(benchmark::State &state)
{
    playFrames(state);
}
BENCHMARK(BM_PlayerFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same on the calling thread alone: what the frame costs when the
// pool's threads are slow to get a core (a busy machine).
void BM_PlayerFrameOneThread(benchmark::State &state)
{
    Renderer::setMaxThreads(1);
    playFrames(state);
    Renderer::setMaxThreads(0);
}
BENCHMARK(BM_PlayerFrameOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// A step onto a frame not shown before, as when stepping through a kest
// just opened: every copy there still has its first repaint pending.
void BM_PlayerFrameFirstShown(benchmark::State &state)
{
    std::unique_ptr<Kest> kest;
    QImage screen(PAGE, PAGE, QImage::Format_ARGB32_Premultiplied);
    unsigned frame = FRAMES;
    for (auto _ : state) {
        if (frame + 1 >= FRAMES) {
            state.PauseTiming();
            kest.reset();
            kest = std::make_unique<Kest>();
            frame = 0;
            state.ResumeTiming();
        }
        kest->player->renderFrame(++frame);
        screen.fill(Qt::white);
        QPainter painter(&screen);
        Renderer::render(painter, *kest->player->canvas());
    }
}
BENCHMARK(BM_PlayerFrameFirstShown)->Unit(benchmark::kMillisecond)->UseRealTime();

// One step of the editor's frame stepping: the editor goes on to the next
// frame (back to the first after the last), which the player reconciles,
// and the page is repainted. No canvas view is built yet, so the editor has
// none: its steps do the engine's work (history, edited group, selection,
// tool) and the player's, and the page is painted as the view would.
void BM_EditorFrameStep(benchmark::State &state)
{
    Kest kest;
    auto editor = std::make_shared<EditorController>(kest.story, kest.player);
    editor->edit();
    QImage screen(PAGE, PAGE, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        if (editor->frameNumber() + 1 < FRAMES)
            editor->nextFrame();
        else
            editor->editFrameNumber(0);
        screen.fill(Qt::white);
        QPainter painter(&screen);
        Renderer::render(painter, *kest.player->canvas());
    }
    editor->dispose();
}
BENCHMARK(BM_EditorFrameStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same page with bare Qt: the frame's 300 rectangles read from the
// model and painted straight onto the picture, nothing kept between frames.
void BM_BareQtFrame(benchmark::State &state)
{
    Kest kest;
    QImage screen(PAGE, PAGE, QImage::Format_ARGB32_Premultiplied);
    unsigned frame = 0;
    for (auto _ : state) {
        frame = (frame + 1) % FRAMES;
        auto canvas = TreePath::findGroup({"Shell", "Base", "Canvas"}, *kest.story->frames()[frame]);
        screen.fill(Qt::white);
        QPainter painter(&screen);
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (const auto &child : canvas->getChildComponents()) {
            const Value map = child->getProperties();
            const QRectF box(map.get(QStringLiteral("left")).toNumber(), map.get(QStringLiteral("top")).toNumber(),
                             map.get(QStringLiteral("width")).toNumber(), map.get(QStringLiteral("height")).toNumber());
            painter.setPen(QPen(Qt::black, 4));
            painter.setBrush(QColor::fromRgb(map.get(QStringLiteral("backgroundColor")).toUInt()));
            painter.drawRect(box);
        }
    }
}
BENCHMARK(BM_BareQtFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The save's picture of a frame: the page captured at its model size.
void BM_CaptureFrame(benchmark::State &state)
{
    Kest kest;
    kest.player->renderFrame(5);
    for (auto _ : state) {
        QImage page = kest.player->renderAsImage(1);
        benchmark::DoNotOptimize(page.constBits());
    }
}
BENCHMARK(BM_CaptureFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the capture adds to drawing the page: the renderer's snapshot of the
// same display list alone, without the holder's transform and the cut-out.
// (BM_BareQtFrame is the bare-Qt anchor for painting the page itself.)
void BM_BareCapture(benchmark::State &state)
{
    Kest kest;
    kest.player->renderFrame(5);
    for (auto _ : state) {
        QImage page = Renderer::snapshot(*kest.player->canvas(), QSize(PAGE, PAGE), Qt::white);
        benchmark::DoNotOptimize(page.constBits());
    }
}
BENCHMARK(BM_BareCapture)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    app();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
