/*
 * Times the crop form's work on a 12-megapixel picture, pairing each form case with the bare Qt
 * operation behind it so the form's own cost can be read off. The form cases go through a screen
 * that opens a new modal form, drives it with pointer presses and releases, and receives the
 * result through a select event into a kept image. A form has to be opened and slid in before it
 * is tapped, and the previous one is closed first. The source picture and the star outline are
 * shared by both sides, so a pair works on the same pixels.
 */
#include "BenchScreen.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/events/FormEvent.h"
#include "applib/managers/Tips.h"
#include "drawinglib/application/views/bars/CropAppBar.h"
#include "drawinglib/application/views/forms/CropForm.h"
#include "platform/storage/StorageDirectory.h"

#include <QPainterPath>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace kestro;

namespace {

constexpr char APP_NAME[] = "bench_crop";
constexpr int W = 750;
constexpr int H = 1314;

// A 4000 x 3000 photograph stand-in: gradients and shapes, no flat areas.
const QImage &photo()
{
    // Painted once, on the first call, and then shared by reference. The application is set up in
    // here as well because the bare cases create no Screen before asking for the picture.
    static const QImage picture = [] {
        benchApp(APP_NAME);
        QImage p(4000, 3000, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&p);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 4000, 3000);
        sky.setColorAt(0, QColor(70, 140, 220));
        sky.setColorAt(1, QColor(240, 200, 120));
        painter.fillRect(p.rect(), sky);
        for (int i = 0; i < 200; ++i) {
            painter.setBrush(QColor::fromHsv((i * 37) % 360, 160, 200, 180));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QPointF((i * 397) % 4000, (i * 613) % 3000), 60 + i % 90, 40 + i % 70);
        }
        return p;
    }();
    return picture;
}

// A twelve-pointed star over most of the picture, in picture units (the
// form shows the photograph 650 x 487 at (50, 269) of its picture area).
std::vector<QPointF> starOutline()
{
    std::vector<QPointF> points;
    const QPointF centre(50 + 325, 269 + 243);
    // The 24 points lie 15 degrees apart, with even ones at radius 230 and odd ones at 110. The
    // topmost is at y = 512 - 230 = 282, still below the picture's top edge at 269.
    for (int i = 0; i < 24; ++i) {
        const double angle = i * M_PI / 12;
        const double radius = i % 2 == 0 ? 230 : 110;
        points.push_back(centre + radius * QPointF(std::cos(angle), std::sin(angle)));
    }
    return points;
}

struct Screen : BenchScreen {
    QTemporaryDir dir;
    std::shared_ptr<CropForm> form;
    QImage cut;

    Screen()
        : BenchScreen(APP_NAME, W, H, [] { sizeAppScreen(W, H); })
    {
        StorageDirectory::instance().setRoot(dir.path());
        Tips::Instance().seen(CropForm::USAGE_TIP_ID);
    }
    // Closing here drops the form while the image its listener writes to, through the captured
    // this, still exists.
    ~Screen() { closeForm(); }

    void open()
    {
        form = std::make_shared<CropForm>(controller.get(), photo(), QStringLiteral("Crop Image"));
        form->addEventListener(FormEvent::SELECT,
                               [this](Event &e) { cut = static_cast<FormEvent &>(e).selection.toImage(); });
        root->addModal(form);
        // Runs the clock just past the opening slide, so later taps are aimed at a form at rest.
        clock->advance(View::MODAL_IN_MS + 10);
    }
    void closeForm()
    {
        // The first benchmark iteration closes before anything has been opened, so no form is a
        // normal case.
        if (!form)
            return;
        root->removeChild(form.get());
        form.reset();
    }
    void tap(QPointF at)
    {
        stage->handlePointer(Stage::Pointer::Press, 0, at);
        stage->handlePointer(Stage::Pointer::Release, 0, at);
    }
    void tapButton(const AppButton &button)
    {
        tap(button.localToGlobal({button.componentWidth() / 2, button.componentHeight() / 2}));
    }
    void drawStar()
    {
        // Polygon mode has to be chosen before the vertices are tapped. The outline is in
        // picture-area units, so each vertex is converted to stage coordinates.
        tapButton(*form->cropBar()->findButtonByName(QStringLiteral("Polygon")));
        for (const QPointF &vertex : starOutline())
            tap(form->pictureArea()->localToGlobal(vertex));
    }
};

// The star's outline in the source's pixels, as the cut places it.
QPainterPath starInSource(QRect &box)
{
    QPolygonF polygon;
    const double scale = 4000.0 / 650;
    // Removes the shown picture's offset, then scales up by about 6.154: the first vertex (605,
    // 512) becomes (555, 243) and lands near (3415, 1495) in the source.
    for (const QPointF &p : starOutline())
        polygon << (p - QPointF(50, 269)) * scale;
    box = polygon.boundingRect().toRect();
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    // The path is moved to start at the box's corner, matching the cut image, while the box keeps
    // source coordinates for placing the picture.
    return path.translated(-box.topLeft());
}

// "Ok" on a star drawn over the 4000 x 3000 picture: the bounding box cut
// out of the source and answered.
void BM_CropFormPolygonCut(benchmark::State &state)
{
    Screen screen;
    for (auto _ : state) {
        // Opening the form and tapping 24 vertices stay outside the measurement; only the tap on
        // Ok and the answer it brings are timed.
        state.PauseTiming();
        screen.closeForm();
        screen.open();
        screen.drawStar();
        state.ResumeTiming();
        screen.tapButton(*screen.form->okButton());
        benchmark::DoNotOptimize(screen.cut.bits());
    }
    // Taken from the last cut. The star's box is about 2831 pixels each way, so roughly 8 is
    // expected.
    state.counters["cutMpx"] = screen.cut.width() * screen.cut.height() / 1e6;
}
BENCHMARK(BM_CropFormPolygonCut)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same star cut out with a bare QPainter clip.
void BM_BareQPainterClip(benchmark::State &state)
{
    QRect box;
    const QPainterPath star = starInSource(box);
    const QImage &source = photo();
    for (auto _ : state) {
        // A new image for each round keeps allocation and clearing in the measured time. Clearing
        // matters for the result too, since pixels outside the clip are never drawn.
        QImage out(box.size(), QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter painter(&out);
        painter.setClipPath(star);
        // The negative offset puts the source pixel at the box's corner onto (0, 0) of the cut.
        painter.drawImage(-box.topLeft(), source);
        painter.end();
        benchmark::DoNotOptimize(out.bits());
    }
    state.counters["cutMpx"] = box.width() * box.height() / 1e6;
}
BENCHMARK(BM_BareQPainterClip)->Unit(benchmark::kMillisecond)->UseRealTime();

// "Ok" on the armed rectangle: nearly the whole 12 Mpx picture.
void BM_CropFormRectangleCut(benchmark::State &state)
{
    Screen screen;
    for (auto _ : state) {
        state.PauseTiming();
        screen.closeForm();
        screen.open();
        state.ResumeTiming();
        screen.tapButton(*screen.form->okButton());
        benchmark::DoNotOptimize(screen.cut.bits());
    }
}
BENCHMARK(BM_CropFormRectangleCut)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same rectangle as a bare copy.
void BM_BareRectangleCopy(benchmark::State &state)
{
    const QImage &source = photo();
    // Covers 3950 x 2950 pixels, about 11.65 megapixels, leaving a margin of some 25 pixels on
    // each side.
    const QRect rect(24, 24, 3950, 2950);
    for (auto _ : state) {
        QImage out = source.copy(rect);
        benchmark::DoNotOptimize(out.bits());
    }
}
BENCHMARK(BM_BareRectangleCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening the form on the 4000 x 3000 picture and showing it once.
void BM_CropFormOpenAndPaint(benchmark::State &state)
{
    Screen screen;
    for (auto _ : state) {
        // Closing the previous form is timed here along with opening and painting, except in the
        // first round, which has none to close.
        screen.closeForm();
        screen.open();
        screen.paint(true);
    }
}
BENCHMARK(BM_CropFormOpenAndPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare work of it: the picture scaled smoothly to the size shown.
void BM_BareSmoothScale(benchmark::State &state)
{
    const QImage &source = photo();
    for (auto _ : state) {
        // Keeping the aspect ratio would give 649 x 487, as 487 * 4 / 3 is 649.3, so it is ignored
        // to get the exact size shown.
        QImage shown = source.scaled(650, 487, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(shown.bits());
    }
}
BENCHMARK(BM_BareSmoothScale)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
