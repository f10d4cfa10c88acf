#include "BenchEditor.h"
#include "application/ContextBarScreen.h"
#include "applib/application/views/controls/AppButton.h"
#include "drawinglib/application/views/controls/ColorPicker.h"
#include "drawinglib/components/Rectangle.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace kestro;

namespace {

constexpr char APP_NAME[] = "bench_contextbar";
constexpr int W = BenchEditor::W;
constexpr int H = BenchEditor::H;
// A rebuild request's wait, both slides and the rest after them.
constexpr int REBUILD_MS = 600;

quint32 colourOf(int i)
{
    return QColor::fromHsv((i * 37) % 360, 150, 230).rgb() & 0xFFFFFF;
}

QPointF placeOf(int i)
{
    return QPointF((i * 53) % 570, (i * 97) % 570);
}

std::shared_ptr<Rectangle> box(int i)
{
    auto made = std::make_shared<Rectangle>();
    made->create();
    made->setId(QStringLiteral("r%1").arg(i));
    const QPointF at = placeOf(i);
    for (const auto &[name, value] : {std::pair{"left", at.x()}, std::pair{"top", at.y()}, std::pair{"width", 24.0},
                                      std::pair{"height", 18.0}})
        made->setProperty(QString::fromLatin1(name), value);
    made->setProperty(QStringLiteral("backgroundColor"), double(colourOf(i)));
    made->setProperty(QStringLiteral("backgroundAlpha"), 1);
    return made;
}

// The canvas at the design size on the real engine and player, with 300
// rectangles on the page's Canvas and the context bar, settled and painted.
struct Screen : BenchEditor {
    Screen() : BenchEditor(APP_NAME)
    {
        open<ContextBarScreen>(
            [](const std::shared_ptr<Group> &canvas) {
                for (int i = 0; i < 300; ++i)
                    canvas->addChildComponent(box(i));
            },
            400 + REBUILD_MS);
    }
    std::shared_ptr<ContextAppBar> bar() const { return std::static_pointer_cast<ContextAppBar>(view->contextAppBar()); }
    QPointF centreOf(const UIComponent &shown) const
    {
        return shown.localToGlobal(QPointF(shown.componentWidth() / 2, shown.componentHeight() / 2));
    }
};

// The bar's row drawn by QPainter alone: five black discs with a coloured
// circle and a label each, on the bar's strip of the screen.
void bareRow(QImage &strip)
{
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font;
    font.setPixelSize(20);
    font.setBold(true);
    p.setFont(font);
    const double side = 135;
    for (int i = 0; i < 5; ++i) {
        const QRectF pill(i * side + (i + 1) * 14, 3, side, side);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(pill, side / 2, side / 2);
        p.setPen(QPen(Qt::white, 3));
        p.setBrush(QColor::fromRgb(colourOf(i)));
        p.drawEllipse(QRectF(pill.center() - QPointF(26, 43), QSizeF(52, 52)));
        p.drawText(QRectF(pill.left(), pill.bottom() - 45, side, 30), Qt::AlignCenter, QStringLiteral("line color"));
    }
}

// The page drawn by QPainter alone with one rectangle's colour changed:
// the same change's repaint without the display list.
void barePage(QImage &page, quint32 changed)
{
    page.fill(QColor(0x6f, 0xae, 0xce));
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(75, 216);
    p.fillRect(QRectF(0, 0, 600, 600), Qt::white);
    for (int i = 0; i < 300; ++i) {
        p.setBrush(QColor::fromRgb(colourOf(i)));
        p.setPen(QPen(QColor::fromRgb(i == 0 ? changed : 0), 2));
        p.drawRect(QRectF(placeOf(i), QSizeF(24, 18)));
    }
    p.end();
}

// A selection change and the row's rebuild it brings (the wait, the slide
// out, the new row of a rectangle's five property buttons, the slide in),
// with the screen painted once the row rests.
void BM_ContextBarRebuildAfterSelection(benchmark::State &state)
{
    Screen s;
    int i = 0;
    for (auto _ : state) {
        s.editor->clearSelection();
        s.editor->select(s.canvas()->getChildComponentAtIndex(i++ % 300));
        s.clock->advance(REBUILD_MS);
        s.paint(true);
    }
}
BENCHMARK(BM_ContextBarRebuildAfterSelection)->Unit(benchmark::kMillisecond)->UseRealTime();

// The row alone, rebuilt in place and painted (what every slide's middle does).
void BM_ContextBarRowInPlace(benchmark::State &state)
{
    Screen s;
    s.editor->select(s.canvas()->getChildComponentAtIndex(0));
    s.clock->advance(REBUILD_MS);
    for (auto _ : state) {
        s.bar()->showButtons();
        s.paint(true);
    }
}
BENCHMARK(BM_ContextBarRowInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareQPainterRow(benchmark::State &state)
{
    benchApp(APP_NAME);
    QImage strip(W, 142, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        bareRow(strip);
        benchmark::DoNotOptimize(strip.bits());
    }
}
BENCHMARK(BM_BareQPainterRow)->Unit(benchmark::kMillisecond)->UseRealTime();

// One live step of a colour drag with 50 of the 300 rectangles selected: the
// move over the spectrum through the stage, the first one's colour set on
// the shown frame, the overlays redrawn, the screen painted.
void BM_ColourDragLiveStep(benchmark::State &state)
{
    Screen s;
    for (int i = 0; i < 50; ++i)
        s.editor->select(s.canvas()->getChildComponentAtIndex(i * 6));
    s.clock->advance(REBUILD_MS);
    AppButton *button = s.bar()->findButtonByName(QStringLiteral("color"));
    s.stage->handlePointer(Stage::Pointer::Press, 0, s.centreOf(*button));
    s.stage->handlePointer(Stage::Pointer::Release, 0, s.centreOf(*button));
    s.clock->advance(ColorPicker::RASTER_DELAY_MS);
    ColorPicker *picker = nullptr;
    for (const auto &child : s.bar()->propertyBar()->children())
        if (auto *found = dynamic_cast<ColorPicker *>(child.get()))
            picker = found;
    if (!picker) {
        state.SkipWithError("no colour picker");
        return;
    }
    const double w = picker->bitmapData().width() - 1;
    const double y = picker->bitmapData().height() / 2.0;
    s.stage->handlePointer(Stage::Pointer::Press, 0, picker->colorBox()->localToGlobal(QPointF(0, y)));
    s.paint(true);
    double x = 0;
    double dx = 7;
    for (auto _ : state) {
        if (x + dx > w || x + dx < 0)
            dx = -dx;
        x += dx;
        s.stage->handlePointer(Stage::Pointer::Move, 0, picker->colorBox()->localToGlobal(QPointF(x, y)));
        s.paint(true);
    }
    s.stage->handlePointer(Stage::Pointer::Release, 0, picker->colorBox()->localToGlobal(QPointF(x, y)));
}
BENCHMARK(BM_ColourDragLiveStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// The screen painted with nothing changed since: what any step pays for the
// composite alone.
void BM_ScreenRepaintUnchanged(benchmark::State &state)
{
    Screen s;
    for (int i = 0; i < 50; ++i)
        s.editor->select(s.canvas()->getChildComponentAtIndex(i * 6));
    s.clock->advance(REBUILD_MS);
    s.paint(true);
    for (auto _ : state)
        s.paint(true);
}
BENCHMARK(BM_ScreenRepaintUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareQPainterColourRepaint(benchmark::State &state)
{
    benchApp(APP_NAME);
    QImage page(W, H - 94, QImage::Format_ARGB32_Premultiplied);
    int i = 0;
    for (auto _ : state) {
        barePage(page, colourOf(i++));
        benchmark::DoNotOptimize(page.bits());
    }
}
BENCHMARK(BM_BareQPainterColourRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
