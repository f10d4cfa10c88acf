#include "BenchScreen.h"
#include "application/views/StoryView.h"
#include "application/views/forms/StoriesForm.h"
#include "application/views/lists/StoryList.h"
#include "applib/managers/Cache.h"
#include "applib/utilities/GifWriter.h"
#include "drawinglib/application/models/Story.h"
#include "platform/display/GifPlayer.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImageReader>

#include <cmath>
#include <memory>
#include <vector>

using namespace kestro;

namespace {

constexpr char APP_NAME[] = "bench_board";
constexpr int W = 750;
constexpr int H = 1314;
constexpr int TILES = 60;
constexpr int PICTURE = 300;
constexpr double STEP = 50;
constexpr int GIF_FRAMES = 24;
constexpr int GIF_SIDE = 600;
constexpr int GIF_DELAY_MS = 40;

// A kest's picture of its own, as each tile has.
QImage tilePicture(int index)
{
    QImage image(PICTURE, PICTURE, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((index * 37) % 360, 140, 235));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 6));
    p.drawEllipse(QPointF(60 + index % 180, 150), 50, 50);
    p.drawLine(0, index % PICTURE, PICTURE, PICTURE - index % PICTURE);
    return image;
}

// The repeatable tilts and offsets of a real board.
double nextRandom()
{
    static double seed = 0.31;
    seed = std::fmod(seed * 7.31 + 0.17, 1.0);
    return seed;
}

// The board with 60 tiles whose pictures are in memory (as after the first
// load), on the app's screen, painted through the display list.
struct BoardScreen : BenchScreen {
    std::shared_ptr<StoriesForm> board;

    BoardScreen() : BenchScreen(APP_NAME, W, H, [] { BenchScreen::sizeAppScreen(W, H); })
    {
        StoryView::setRandomSource(nextRandom);
        board = std::make_shared<StoriesForm>(nullptr);
        root->addChild(board);
        std::vector<std::shared_ptr<Story>> stories;
        for (int i = 1; i <= TILES; ++i) {
            auto story = std::make_shared<Story>();
            story->setProperties(Value::record({{QStringLiteral("id"), i},
                                                {QStringLiteral("image_url"), QStringLiteral("http://127.0.0.1:9/%1.jpg").arg(i)},
                                                {QStringLiteral("updated_at"), QStringLiteral("2024-06-11T10:00:00Z")}}));
            Cache::Instance().setItem(StoryView::IMAGE_CACHE, QString::number(i), Value(tilePicture(i)));
            stories.push_back(story);
        }
        clock->advance(200);
        board->appendStories(stories);
        clock->advance(1000);
        paint(true);
    }
    ~BoardScreen() { StoryView::setRandomSource({}); }
};

// One scroll step down the board and its repaint, back to the top at the end.
void BM_BoardScrollStep(benchmark::State &state)
{
    BoardScreen screen;
    StoryList *list = screen.board->list();
    const double end = list->maxVerticalScrollPosition();
    double position = 0;
    for (auto _ : state) {
        position = position + STEP > end ? 0 : position + STEP;
        list->setVerticalScrollPosition(position);
        screen.paint(true);
        benchmark::DoNotOptimize(screen.target.constBits());
    }
    state.counters["steps/pass"] = end / STEP;
    state.counters["tiles"] = list->rowCount();
}
BENCHMARK(BM_BoardScrollStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same tiles drawn straight with QPainter each step: the cork board, and
// for each tile in view its tilted frame, label and picture.
void BM_BareQPainterBoardStep(benchmark::State &state)
{
    benchApp(APP_NAME);
    std::vector<QImage> pictures;
    for (int i = 1; i <= TILES; ++i)
        pictures.push_back(tilePicture(i));
    QImage cork(W, H, QImage::Format_RGB32);
    cork.fill(QColor(0xb9, 0x7d, 0x45));
    const StoriesForm::Grid grid = StoriesForm::gridFor(W);
    const double side = grid.columnWidth + std::floor(0.05 * grid.columnWidth);
    std::vector<double> tilts;
    for (int i = 0; i < TILES; ++i)
        tilts.push_back(std::floor(nextRandom() * 12) - 6);
    const double end = std::ceil(TILES / 2.0) * grid.cellHeight + grid.bottomExtra - (H - 76);
    QImage target(W, H, QImage::Format_ARGB32_Premultiplied);
    double position = 0;
    for (auto _ : state) {
        position = position + STEP > end ? 0 : position + STEP;
        target.fill(Qt::white);
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(0, 76, cork);
        for (int i = 0; i < TILES; ++i) {
            const double y = 76 + (i / 2) * grid.cellHeight + grid.margin - position;
            if (y > H || y + side + 80 < 76)
                continue;
            p.save();
            p.translate((i % 2) * grid.cellWidth + grid.sideMargin, y);
            p.rotate(tilts[size_t(i)]);
            p.setPen(QPen(Qt::white, 10));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(-5, -5, side + 10, side + 10), 8, 8);
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(-5, side - 5, side + 10, 65), 8, 8);
            p.drawImage(QRectF(0, 0, side, side), pictures[size_t(i)]);
            p.setPen(Qt::black);
            p.drawText(QRectF(0, side, side, 60), Qt::AlignCenter, QStringLiteral("June 11th"));
            p.restore();
        }
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["steps/pass"] = end / STEP;
}
BENCHMARK(BM_BareQPainterBoardStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 24-frame 600 x 600 render as the server writes it: a shape moving over a
// drawing, one palette a frame.
const QByteArray &renderGif()
{
    static const QByteArray bytes = [] {
        GifWriter writer;
        writer.begin(GIF_DELAY_MS, true, 10);
        for (int i = 0; i < GIF_FRAMES; ++i) {
            QImage frame(GIF_SIDE, GIF_SIDE, QImage::Format_RGB32);
            frame.fill(Qt::white);
            QPainter p(&frame);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(0x22, 0x22, 0x22), 8));
            p.drawLine(40, 560, 560, 40);
            p.setBrush(QColor(0x12, 0xaf, 0x31));
            p.drawEllipse(QPointF(80 + i * 18, 300 + 120 * std::sin(i / 4.0)), 70, 70);
            p.setBrush(QColor(0xff, 0x88, 0x00));
            p.drawRect(QRectF(420 - i * 10, 100 + i * 12, 120, 90));
            p.end();
            writer.addFrame(frame);
        }
        return writer.finish();
    }();
    return bytes;
}

// The viewer's display of a playing GIF: the player on its white ground at
// the viewer's place under the modal's header, over the dark backdrop; each
// iteration moves the clock on to the next frame (which the player shows and
// then decodes the one after) and repaints the screen.
void BM_ViewerGifFrame(benchmark::State &state)
{
    BenchScreen screen(APP_NAME, W, H, [] { BenchScreen::sizeAppScreen(W, H); });
    const double scale = double(W) / GIF_SIDE;
    screen.root->graphics().beginFill(0x000000, 0.92);
    screen.root->graphics().drawRect(0, 0, W, H);
    screen.root->graphics().endFill();
    auto ground = std::make_shared<UIComponent>();
    ground->graphics().beginFill(0xFFFFFF, 1);
    ground->graphics().drawRect(0, 0, W, GIF_SIDE * scale);
    ground->graphics().endFill();
    ground->setY(76 + 35);
    screen.root->addChild(ground);
    auto player = std::make_shared<GifPlayer>();
    if (!player->load(renderGif())) {
        state.SkipWithError("the GIF could not be read");
        return;
    }
    player->setScale(scale);
    player->setY(76 + 35);
    screen.root->addChild(player);
    player->play();
    screen.paint(false);
    for (auto _ : state) {
        screen.clock->advance(player->currentDelay());
        screen.paint(false);
        benchmark::DoNotOptimize(screen.target.constBits());
    }
    state.counters["framesAhead"] = player->framesAhead();
    state.counters["gifKB"] = renderGif().size() / 1024.0;
}
BENCHMARK(BM_ViewerGifFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Qt's GIF reader alone decoding the same frames one after another, from the
// start again after the last.
void BM_BareQImageReaderFrame(benchmark::State &state)
{
    benchApp(APP_NAME);
    QByteArray bytes = renderGif();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    auto reader = std::make_unique<QImageReader>(&buffer, QByteArrayLiteral("gif"));
    for (auto _ : state) {
        QImage frame = reader->read();
        if (frame.isNull()) {
            buffer.seek(0);
            reader = std::make_unique<QImageReader>(&buffer, QByteArrayLiteral("gif"));
            frame = reader->read();
        }
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_BareQImageReaderFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
