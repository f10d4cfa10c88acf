#include "BenchEditor.h"
#include "drawinglib/application/controllers/EditorController.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/application/views/EditorView.h"
#include "drawinglib/commands/TreePath.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/components/Rectangle.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "drawinglib/players/ComponentPlayer.h"
#include "platform/input/GestureEvent.h"
#include "platform/input/TouchInputMode.h"
#include "platform/stage/DisplayHostedStage.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

using namespace kestro;

namespace {

constexpr char APP_NAME[] = "bench_canvas";
constexpr int W = 750;
constexpr int H = 1314;
// The settling of a zoom: its centring and its mask, 10 ms apart.
constexpr int ZOOM_SETTLE_MS = 25;

quint32 colourOf(int i)
{
    return QColor::fromHsv((i * 37) % 360, 150, 230).rgb() & 0xFFFFFF;
}

std::shared_ptr<Rectangle> box(int i, double l, double t, double w, double h)
{
    auto made = std::make_shared<Rectangle>();
    made->create();
    made->setId(QStringLiteral("r%1").arg(i));
    for (const auto &[name, value] : {std::pair{"left", l}, std::pair{"top", t}, std::pair{"width", w},
                                      std::pair{"height", h}})
        made->setProperty(QString::fromLatin1(name), value);
    made->setProperty(QStringLiteral("backgroundColor"), double(colourOf(i)));
    made->setProperty(QStringLiteral("backgroundAlpha"), 1);
    return made;
}

std::shared_ptr<Group> level(const QString &id, double l, double t, double w, double h)
{
    auto made = std::make_shared<Group>();
    made->create();
    made->setId(id);
    for (const auto &[name, value] : {std::pair{"left", l}, std::pair{"top", t}, std::pair{"width", w},
                                      std::pair{"height", h}, std::pair{"angle", 0.0}})
        made->getProperties().set(QString::fromLatin1(name), value);
    return made;
}

// 300 filled rectangles on a 600 x 600 page, a hundred of them on the
// Canvas and the others in the groups L1 > L2 > L3 nested three deep.
void fillPage(const std::shared_ptr<Group> &canvas)
{
    int n = 0;
    const auto scatter = [&n](const std::shared_ptr<Group> &into, int count, double side) {
        for (int i = 0; i < count; ++i, ++n)
            into->addChildComponent(box(n, (n * 53) % int(side - 30), (n * 97) % int(side - 30), 24, 18));
    };
    auto l1 = level(QStringLiteral("L1"), 40, 40, 400, 400);
    auto l2 = level(QStringLiteral("L2"), 30, 30, 300, 300);
    auto l3 = level(QStringLiteral("L3"), 20, 20, 200, 200);
    scatter(canvas, 100, 600);
    scatter(l1, 99, 400);
    scatter(l2, 50, 300);
    scatter(l3, 48, 200);
    l2->addChildComponent(l3);
    l1->addChildComponent(l2);
    canvas->addChildComponent(l1);
}

// The canvas on the app's screen at the design size with the real engine
// and player on that page, opened, settled and painted once.
struct Canvas : BenchEditor {
    std::shared_ptr<DisplayHostedStage> hosted;

    Canvas() : BenchEditor(APP_NAME)
    {
        hosted = std::make_shared<DisplayHostedStage>(stage);
        open(&fillPage, 400);
    }
    std::shared_ptr<Group> group(const QStringList &ids) const
    {
        return TreePath::findGroup(QStringList{"Shell", "Base", "Canvas"} + ids, *story->frames().front());
    }
    void enterThreeDeep()
    {
        QStringList at;
        for (const char *id : {"L1", "L2", "L3"}) {
            at << QString::fromLatin1(id);
            editor->editGroup(group(at));
        }
        view->renderAsImage();
        view->renderAsComponents();
        clock->advance(ZOOM_SETTLE_MS);
    }
    void leave()
    {
        while (editor->currentGroup()->id() != QLatin1String("Canvas"))
            editor->editParentGroup();
        clock->advance(ZOOM_SETTLE_MS);
    }
    QPointF emptyPlace() const { return QPointF(W - 40, 250); }
};

// The same page drawn by QPainter alone: the background and 300 filled
// rectangles at the page's scale on the screen.
QImage barePage(double scale)
{
    QImage page(W, H - 94, QImage::Format_ARGB32_Premultiplied);
    page.fill(QColor(0x6f, 0xae, 0xce));
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(75 * scale - 46, 310 * scale - 74);
    p.scale(scale, scale);
    p.fillRect(QRectF(0, 0, 600, 600), Qt::white);
    int n = 0;
    const auto scatter = [&](QPointF origin, int count, double side) {
        for (int i = 0; i < count; ++i, ++n) {
            p.setBrush(QColor::fromRgb(colourOf(n)));
            p.setPen(QPen(Qt::black, 4));
            p.drawRect(QRectF(origin + QPointF((n * 53) % int(side - 30), (n * 97) % int(side - 30)), QSizeF(24, 18)));
        }
    };
    scatter({0, 0}, 100, 600);
    scatter({40, 40}, 99, 400);
    scatter({70, 70}, 50, 300);
    scatter({90, 90}, 48, 200);
    p.end();
    return page;
}

// Entering L3 through L1 and L2 (each zoomed to, the groups round it
// flattened into pictures, the mask drawn) and leaving it for the Canvas,
// with the screen painted after each.
void BM_CanvasEnterAndLeaveThreeDeep(benchmark::State &state)
{
    Canvas c;
    for (auto _ : state) {
        c.enterThreeDeep();
        c.paint(true);
        c.leave();
        c.paint(true);
    }
}
BENCHMARK(BM_CanvasEnterAndLeaveThreeDeep)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts, unpainted: the three entries with their zooms and masks (what
// a double tap into a group costs), the flattening round the edited group
// (what every undo and redo adds), and the way back to the Canvas.
void BM_CanvasEnterThreeDeepParts(benchmark::State &state)
{
    Canvas c;
    const int part = int(state.range(0));
    // Only the chosen part runs on the clock.
    const auto run = [&state, part](int which, const std::function<void()> &work) {
        if (which == part)
            state.ResumeTiming();
        work();
        if (which == part)
            state.PauseTiming();
    };
    for (auto _ : state) {
        state.PauseTiming();
        run(0, [&c] {
            QStringList at;
            for (const char *id : {"L1", "L2", "L3"}) {
                at << QString::fromLatin1(id);
                c.editor->editGroup(c.group(at));
            }
            c.clock->advance(ZOOM_SETTLE_MS);
        });
        run(1, [&c] {
            c.view->renderAsImage();
            c.view->renderAsComponents();
        });
        run(2, [&c] { c.leave(); });
        state.ResumeTiming();
    }
    state.SetLabel(part == 0 ? "enter (zoom, mask)" : part == 1 ? "flatten round it" : "leave");
}
BENCHMARK(BM_CanvasEnterThreeDeepParts)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareQPainterPage(benchmark::State &state)
{
    benchApp(APP_NAME);
    for (auto _ : state) {
        QImage page = barePage(1.12);
        benchmark::DoNotOptimize(page.bits());
    }
}
BENCHMARK(BM_BareQPainterPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// One step of a drag on the zoomed canvas: the move through the stage, the
// scroll and the mask, and the screen painted.
void BM_CanvasPanStep(benchmark::State &state)
{
    Canvas c;
    c.view->zoomToComponent(c.canvas());
    c.editor->setCurrentScale(2);
    c.clock->advance(ZOOM_SETTLE_MS);
    c.view->setHorizontalScrollPosition(300);
    c.view->setVerticalScrollPosition(300);
    const QPointF from = c.emptyPlace();
    c.stage->handlePointer(Stage::Pointer::Press, 0, from);
    c.paint(true);
    double dx = 4;
    double x = 0;
    for (auto _ : state) {
        if (x > 200 || x < -200)
            dx = -dx;
        x += dx;
        c.stage->handlePointer(Stage::Pointer::Move, 0, from + QPointF(x, 0));
        c.paint(true);
    }
    c.stage->handlePointer(Stage::Pointer::Release, 0, from + QPointF(x, 0));
}
BENCHMARK(BM_CanvasPanStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// One step of a pinch: the gesture through the stage host, the scale, the
// scroll and the mask, and the screen painted.
void BM_CanvasPinchStep(benchmark::State &state)
{
    Canvas c;
    const QPointF at = c.emptyPlace();
    double factor = 1.02;
    for (auto _ : state) {
        if (c.editor->currentScale() > 3)
            factor = 1 / 1.02;
        else if (c.editor->currentScale() <= 1.0)
            factor = 1.02;
        GestureEvent zoom(QString::fromLatin1(GestureEvent::GESTURE_ZOOM), GestureEvent::Phase::Update, at);
        zoom.scaleX = zoom.scaleY = factor;
        c.hosted->gesture(zoom);
        c.paint(true);
    }
}
BENCHMARK(BM_CanvasPinchStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare composite of one screen: a picture of the page drawn moved (a pan
// step) or scaled (a pinch step) into the screen.
void BM_BareCompositePan(benchmark::State &state)
{
    benchApp(APP_NAME);
    const QImage page = barePage(2);
    QImage target(W, H, QImage::Format_ARGB32_Premultiplied);
    int x = 0;
    for (auto _ : state) {
        x = (x + 4) % 200;
        target.fill(Qt::black);
        QPainter p(&target);
        p.drawImage(QPointF(-x, 0), page);
        p.end();
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(BM_BareCompositePan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareCompositePinch(benchmark::State &state)
{
    benchApp(APP_NAME);
    const QImage page = barePage(1.12);
    QImage target(W, H, QImage::Format_ARGB32_Premultiplied);
    double scale = 1;
    for (auto _ : state) {
        scale = scale > 3 ? 1 : scale * 1.02;
        target.fill(Qt::black);
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.scale(scale, scale);
        p.drawImage(QPointF(0, 0), page);
        p.end();
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(BM_BareCompositePinch)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
