#include "BenchEditor.h"
#include "application/FramesBarScreen.h"
#include "applib/application/views/controls/AppHSlider.h"
#include "drawinglib/components/Rectangle.h"

#include <QSvgRenderer>

#include <benchmark/benchmark.h>

#include <memory>

using namespace kestro;

namespace {

constexpr char APP_NAME[] = "bench_framesbar";
constexpr int W = BenchEditor::W;
constexpr int H = BenchEditor::H;
constexpr int FRAMES = 24;
constexpr int COMPONENTS = 300;
constexpr int PAGE = 600;
constexpr int BAR = 94;

double leftOf(int i, int frame)
{
    // Each frame moves a tenth of the components on from the frame before.
    int moves = 0;
    for (int f = 1; f <= frame; ++f)
        moves += (i % 10 == f % 10) ? 1 : 0;
    return (i * 7 + moves * 15) % (PAGE - 20);
}
double topOf(int i)
{
    return (i * 13) % (PAGE - 20);
}
quint32 colourOf(int i)
{
    return 0x3366AA + quint32(i);
}

// A 24-frame kest of 300 filled rectangles under the same ids on the editor
// screen with its frames bar at the design size, with the real engine,
// player and canvas, opened, settled and painted once.
struct Screen : BenchEditor {
    std::shared_ptr<FramesAppBar> bar;

    Screen() : BenchEditor(APP_NAME, FRAMES)
    {
        Logger::Instance().setMinLevel(Logger::FATAL);
        open<FramesBarScreen>(
            [](const std::shared_ptr<Group> &canvas, int f) {
                for (int i = 0; i < COMPONENTS; ++i) {
                    auto box = std::make_shared<Rectangle>();
                    box->create();
                    box->setId(QStringLiteral("r%1").arg(i));
                    box->setProperty(QStringLiteral("left"), leftOf(i, f));
                    box->setProperty(QStringLiteral("top"), topOf(i));
                    box->setProperty(QStringLiteral("width"), 20);
                    box->setProperty(QStringLiteral("height"), 20);
                    box->setProperty(QStringLiteral("backgroundColor"), double(colourOf(i)));
                    box->setProperty(QStringLiteral("backgroundAlpha"), 1);
                    canvas->addChildComponent(box);
                }
            },
            400);
        bar = std::static_pointer_cast<FramesBarScreen>(view)->bar();
    }

    // Where on the stage the thumb's centre stands for the value.
    QPointF sliderPoint(double value) const
    {
        const AppHSlider &s = *bar->framesSlider();
        const double range = s.componentWidth() - s.componentHeight();
        const double at = (value - s.minimum()) / (s.maximum() - s.minimum()) * range;
        return s.localToGlobal({s.componentHeight() / 2 + at, s.componentHeight() / 2});
    }
    // The finger on the thumb, dragging it one frame on at each step and
    // turning at either end.
    void grabThumb() { stage->handlePointer(Stage::Pointer::Press, 0, sliderPoint(1)); }
    void dragOneFrame()
    {
        const int at = editor->frameNumber() + 1;
        if (at >= FRAMES)
            _direction = -1;
        else if (at <= 1)
            _direction = 1;
        stage->handlePointer(Stage::Pointer::Move, 0, sliderPoint(at + _direction));
    }
    void letGo() { stage->handlePointer(Stage::Pointer::Release, 0, sliderPoint(editor->frameNumber() + 1)); }

private:
    int _direction = 1;
};

// One step of the frames bar's slider: the thumb dragged one frame on
// through the stage, the editor's move to that frame (the player's
// reconciliation of 300 displays, 30 of them moved, the edited group, the
// mask, the overlays), and, when painted, the whole screen painted.
void steps(benchmark::State &state, bool painted)
{
    Screen s;
    s.grabThumb();
    int moved = 0;
    for (auto _ : state) {
        const int before = s.editor->frameNumber();
        s.dragOneFrame();
        moved += s.editor->frameNumber() != before;
        if (painted)
            s.paint(true);
    }
    s.letGo();
    state.counters["moved_share"] = double(moved) / double(state.iterations());
    if (painted)
        state.counters["frame_ms_budget"] = 16.7;
}
void BM_FramesSliderStep(benchmark::State &state)
{
    steps(state, true);
}
BENCHMARK(BM_FramesSliderStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same on the calling thread alone: what the step costs when the
// pool's threads are slow to get a core (a busy machine).
void BM_FramesSliderStepOneThread(benchmark::State &state)
{
    Renderer::setMaxThreads(1);
    steps(state, true);
    Renderer::setMaxThreads(0);
}
BENCHMARK(BM_FramesSliderStepOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same step without the paint: what the engine and the player take.
void BM_FramesSliderStepUnpainted(benchmark::State &state)
{
    steps(state, false);
}
BENCHMARK(BM_FramesSliderStepUnpainted)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare composite of the same screen with QPainter: the backdrop, the
// page and the frame's 300 rectangles read from the model at the canvas's
// scale and place, and the bar (black, its slider, four icons drawn from
// pictures made once), nothing kept between frames but the icons.
void BM_BareCompositeScreen(benchmark::State &state)
{
    Screen s;
    const double scale = s.editor->currentScale();
    const auto base = s.editor->baseGroup()->displayObject();
    const QPointF origin = base->localToGlobal(QPointF(0, 0));
    QImage icons[4];
    const char *names[4] = {"LinkSelectedIcon", "PlayIcon", "CancelIcon", "AddIcon"};
    for (int i = 0; i < 4; ++i) {
        icons[i] = QImage(80, 80, QImage::Format_ARGB32_Premultiplied);
        icons[i].fill(Qt::transparent);
        QSvgRenderer svg(QStringLiteral(":/images/icons/%1.svg").arg(QLatin1String(names[i])));
        QPainter ip(&icons[i]);
        svg.render(&ip);
    }
    QImage target(W, H, QImage::Format_ARGB32_Premultiplied);
    unsigned frame = 0;
    for (auto _ : state) {
        frame = (frame + 1) % FRAMES;
        auto canvas = TreePath::findGroup({"Shell", "Base", "Canvas"}, *s.story->frames()[frame]);
        target.fill(QColor(0x6f, 0xae, 0xce));
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing);
        p.save();
        p.translate(origin);
        p.scale(scale, scale);
        p.fillRect(QRectF(0, 0, PAGE, PAGE), Qt::white);
        for (const auto &child : canvas->getChildComponents()) {
            const Value map = child->getProperties();
            const QRectF box(map.get(QStringLiteral("left")).toNumber(), map.get(QStringLiteral("top")).toNumber(),
                             map.get(QStringLiteral("width")).toNumber(), map.get(QStringLiteral("height")).toNumber());
            p.setPen(QPen(Qt::black, 2));
            p.setBrush(QColor::fromRgb(map.get(QStringLiteral("backgroundColor")).toUInt()));
            p.drawRect(box);
        }
        p.restore();
        p.fillRect(QRectF(0, H - BAR, W, BAR), Qt::black);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x55, 0x55, 0x55));
        p.drawRoundedRect(QRectF(240, H - BAR + 40, 290, 14), 7, 7);
        p.setBrush(QColor(0x12, 0xaf, 0x31));
        p.drawRoundedRect(QRectF(240, H - BAR + 40, 12.0 * frame, 14), 7, 7);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(240 + 12.0 * frame, H - BAR / 2.0), 30, 30);
        const double xs[4] = {7, 123, 546, 652};
        for (int i = 0; i < 4; ++i)
            p.drawImage(QPointF(xs[i], H - BAR + 7), icons[i]);
        p.end();
        benchmark::DoNotOptimize(target.bits());
    }
    state.counters["frame_ms_budget"] = 16.7;
}
BENCHMARK(BM_BareCompositeScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
