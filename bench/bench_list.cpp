#include "BenchScreen.h"
#include "applib/application/views/UIComponent.h"
#include "applib/application/views/itemrenderers/RowViewRegistry.h"
#include "applib/application/views/lists/MobileList.h"
#include "applib/common/IViewable.h"
#include "platform/display/Bitmap.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <vector>

using namespace kestro;

namespace {

constexpr char APP_NAME[] = "bench_list";
constexpr int W = 750;
constexpr int H = 1314;
constexpr int ROWS = 1000;
constexpr int PICTURE_W = 300;
constexpr int PICTURE_H = 200;
constexpr double STEP = 50;

// Bytes allocated on the heap now (RSS keeps freed pages of earlier runs).
qint64 heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

QGuiApplication *app()
{
    return benchApp(APP_NAME);
}

// One distinct picture a row, as the board's tiles each have their own.
QImage picture(int index)
{
    QImage image(PICTURE_W, PICTURE_H, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromHsv((index * 37) % 360, 160, 220));
    QPainter p(&image);
    p.setPen(Qt::black);
    p.drawLine(0, index % PICTURE_H, PICTURE_W, PICTURE_H - index % PICTURE_H);
    return image;
}

class PictureRowView : public UIComponent, public IViewable {
public:
    explicit PictureRowView(const Value &row) : _row(row) { setHeight(PICTURE_H); }
    void buildView() override
    {
        auto bitmap = std::make_shared<Bitmap>(_row.get(QStringLiteral("picture")).toImage());
        bitmap->setX((componentWidth() - PICTURE_W) / 2);
        addChild(bitmap);
    }

private:
    Value _row;
};

// A full screen holding a list of a thousand picture rows, painted through the display list.
struct ListScreen : BenchScreen {
    std::shared_ptr<MobileList> list;
    qint64 heldBytes = 0;

    explicit ListScreen(bool clip) : BenchScreen(APP_NAME, W, H)
    {
        RowViewRegistry::registerType<PictureRowView>(QStringLiteral("bench.PictureRowView"));

        const qint64 before = heapBytes();
        list = std::make_shared<MobileList>();
        list->setSize(W, H);
        list->setClipContent(clip);
        root->addChild(list);
        Value rows = Value::list();
        for (int i = 0; i < ROWS; ++i)
            rows.push(Value::record({{QStringLiteral("view"), QStringLiteral("bench.PictureRowView")},
                                     {QStringLiteral("picture"), Value(picture(i))}}));
        list->appendData(rows);
        clock->advance(MobileList::SHOW_SCROLLER_MS);
        paint();
        heldBytes = heapBytes() - before;
    }
    void paint() { BenchScreen::paint(false); }
};

// One scroll step down the list and the repaint, going back to the top at the
// end; with the rows clipped to the list (argument 1), as a list with chrome
// about it needs, or not (0), as one reaching the screen's edges can be.
void BM_ListScrollStep(benchmark::State &state)
{
    ListScreen screen(state.range(0) != 0);
    const double end = screen.list->maxVerticalScrollPosition();
    double position = 0;
    for (auto _ : state) {
        position = position + STEP > end ? 0 : position + STEP;
        screen.list->setVerticalScrollPosition(position);
        screen.paint();
        benchmark::DoNotOptimize(screen.target.constBits());
    }
    state.counters["heldMB"] = double(screen.heldBytes) / (1024.0 * 1024.0);
    state.counters["steps/pass"] = end / STEP;
}
BENCHMARK(BM_ListScrollStep)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same work drawn straight with QPainter: the thousand pictures held in a
// vector, the ones in view drawn at the scroll offset each step.
void BM_BareQPainterScrollStep(benchmark::State &state)
{
    app();
    const qint64 before = heapBytes();
    std::vector<QImage> pictures;
    pictures.reserve(ROWS);
    for (int i = 0; i < ROWS; ++i)
        pictures.push_back(picture(i));
    const qint64 held = heapBytes() - before;
    QImage target(W, H, QImage::Format_ARGB32_Premultiplied);
    const double end = double(ROWS) * PICTURE_H - H;
    double position = 0;
    for (auto _ : state) {
        position = position + STEP > end ? 0 : position + STEP;
        target.fill(Qt::white);
        QPainter p(&target);
        const int first = int(position / PICTURE_H);
        for (int i = first; i < ROWS && i * PICTURE_H - position < H; ++i)
            p.drawImage(QPointF((W - PICTURE_W) / 2.0, i * PICTURE_H - position), pictures[size_t(i)]);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["heldMB"] = double(held) / (1024.0 * 1024.0);
    state.counters["steps/pass"] = end / STEP;
}
BENCHMARK(BM_BareQPainterScrollStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
