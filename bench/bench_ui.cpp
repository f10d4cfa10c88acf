/*
 * Times repaints of one app screen and sets them beside a hand-drawn QPainter picture of similar
 * content. Two benchmarks build a Screen before their timed loop, so set-up and the first paint
 * are not measured; each iteration then changes something, moves the clock on and paints. The
 * third skips the app's views and issues its drawing calls directly, giving a cost to compare the
 * others with.
 */
#include "BenchScreen.h"
#include "applib/application/views/bars/AppBar.h"
#include "applib/application/views/controls/AppButton.h"

#include <QPainterPath>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace kestro;

namespace {

constexpr char APP_NAME[] = "bench_ui";
constexpr int W = 750;
constexpr int H = 1314;
// Sizes NAMES, so the two change together: too small a count does not compile, and too large a one
// leaves null names at the end.
constexpr int BUTTONS = 8;
const char *const NAMES[BUTTONS] = {"Sketch", "Line", "Arrow", "Text", "Camera", "Undo", "Redo", "Save"};

QGuiApplication *app()
{
    return benchApp(APP_NAME);
}

// A 750-wide screen: a header, a bar of eight buttons (wider than the screen,
// so it slides) and a tip, painted through the display list.
struct Screen : BenchScreen {
    std::shared_ptr<AppBar> bar;

    Screen()
        : BenchScreen(APP_NAME, W, H, [] { sizeAppScreen(W, H); })
    {
        root->buildHeader(QStringLiteral("My Kests"));
        bar = std::make_shared<AppBar>(controller.get());
        bar->setHeight(94);
        bar->setY(120);
        bar->buildView();
        for (const char *name : NAMES)
            bar->buildButton(QLatin1String(name))->selectable = true;
        // Eight buttons of 125 with nine gaps of 21 make 1189, which is 439 more than the screen's
        // width.
        bar->setWidth(BUTTONS * 125 + (BUTTONS + 1) * 21);
        root->addChild(bar);
        root->alert(QStringLiteral("Frame added"), false, 1 << 30);
        clock->advance(50);
        paint();
    }
    void paint() { BenchScreen::paint(true); }
    // A drag across the bar, released so that it snaps to a slot.
    void slide(double dx)
    {
        // The press lands on the bar, which starts at y 120 and is 94 high. The release repeats
        // the last move's point, and the clock then runs on before the caller paints.
        const QPointF from(400, 160);
        stage->handlePointer(Stage::Pointer::Press, 0, from);
        stage->handlePointer(Stage::Pointer::Move, 0, from + QPointF(0, 2));
        stage->handlePointer(Stage::Pointer::Move, 0, from + QPointF(dx, 2));
        stage->handlePointer(Stage::Pointer::Release, 0, from + QPointF(dx, 2));
        clock->advance(300);
    }
};

void BM_RepaintAfterButtonChangesState(benchmark::State &state)
{
    Screen screen;
    bool on = false;
    for (auto _ : state) {
        on = !on;
        // The value flips on every pass, so no call repeats the state set by the one before.
        screen.bar->buttonGroup()[3]->select(on);
        screen.clock->advance(1);
        screen.paint();
    }
}
BENCHMARK(BM_RepaintAfterButtonChangesState)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RepaintAfterBarSlides(benchmark::State &state)
{
    Screen screen;
    bool left = false;
    for (auto _ : state) {
        left = !left;
        // Drags alternate, left first, so the bar is not pushed ever further towards one end.
        screen.slide(left ? -300 : 300);
        screen.paint();
    }
    state.counters["x"] = screen.bar->x();
}
BENCHMARK(BM_RepaintAfterBarSlides)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same screen drawn straight with QPainter every frame: the header and
// its title, eight pills with their pictures (drawn once beforehand, as any
// app would keep them) and tip labels, and the tip's box and text.
void BM_BareQPainterScreen(benchmark::State &state)
{
    // Qt needs the application object before fonts are used or text is drawn, and no Screen is
    // built here to provide it.
    app();
    std::vector<QImage> icons;
    for (const char *name : NAMES) {
        QImage icon(106, 106, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, so it is cleared to transparent first.
        icon.fill(QColor(255, 255, 255, 0));
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(20, 86, 86, 20);
        p.drawText(icon.rect(), Qt::AlignCenter, QLatin1String(name).left(1));
        icons.push_back(icon);
    }
    QImage target(W, H, QImage::Format_ARGB32_Premultiplied);
    const QFont title = Fonts::font(42, true), tip = Fonts::font(40, true), small = Fonts::font(22, true);
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        // Odd frames stand two slots to the left: a slot is 125 plus a gap of 21, and twice 146 is
        // 292.
        const double shift = frame % 2 ? -292 : 0;
        target.fill(Qt::white);
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(QRectF(0, 0, W, 76), QColor(0x12af31));
        QLinearGradient shade(0, 76, 0, 87);
        shade.setColorAt(0, QColor(0, 0, 0, 153));
        shade.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(QRectF(0, 76, W, 11), shade);
        p.setFont(title);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 10, W, 60), Qt::AlignCenter, QStringLiteral("My Kests"));
        p.setFont(small);
        for (int i = 0; i < BUTTONS; ++i) {
            // Button 3 starts at 21 + 438 = 459, or at 167 when shifted. Buttons beyond the
            // screen's edges are still submitted and left to clipping.
            const QRectF pill(shift + 21 + i * 146, 120 - 94 / 7.0, 125, 125);
            QPainterPath path;
            path.addRoundedRect(pill, 62.5, 62.5);
            // Opaque black for button 3 on odd frames; otherwise alpha is 0, yet the fill call is
            // still made.
            p.fillPath(path, QColor(0, 0, 0, i == 3 && frame % 2 ? 255 : 0));
            p.drawImage(QPointF(pill.x() + 9.4, pill.y() + 9.4 - 15.6), icons[size_t(i)]);
            p.setPen(i == 3 ? QColor(0x12af31) : Qt::white);
            p.drawText(QRectF(pill.x(), pill.y() + 100, 125, 30), Qt::AlignCenter, QString::fromLatin1(NAMES[i]).toLower());
        }
        QPainterPath box;
        // The box reaches 25 past both sides, more than its corner radius of 15, so the rounded
        // corners fall outside the picture.
        box.addRoundedRect(QRectF(-25, 482, W + 50, 200), 15, 15);
        p.fillPath(box, Qt::black);
        p.setFont(tip);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 557, W, 50), Qt::AlignCenter, QStringLiteral("Frame added"));
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_BareQPainterScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
