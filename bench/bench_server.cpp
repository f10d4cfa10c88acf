// Saving and reloading a big kest through the local server, and making a
// render's files, each beside the same work done with the bare libraries. The
// GIF render is measured beside Debian's ffmpeg (installed by hand: the
// benchmarks are not run by CI) and the bare quantiser at each of its speeds,
// with the mean error per colour channel of each, and four at once.
#include "BareGif.h"
#include "MemorySecureStore.h"
#include "KestroServer.h"
#include "RenderMaker.h"
#include "applib/managers/Auth.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "managers/KestroService.h"
#include "platform/VirtualClock.h"
#include "platform/securestore/SecureStore.h"
#include "platform/storage/StorageDirectory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

using namespace kestro;

namespace {

// Each frame carries 300 sketches of 20 points, so one save moves 50 x 300 = 15,000 sketches.
// FRAMES is also the number the reload checks expect back.
constexpr int FRAMES = 50;
constexpr int COMPONENTS = 300;

// One frame's stored text: Shell > Base > Canvas holding `count` sketches.
QString frameText(int frame, int count)
{
    QString children;
    for (int i = 0; i < count; ++i) {
        QString points;
        // Only x takes in the frame number, so y stays put from frame to frame. Sketch 0 of frame
        // 0 starts "0,0,13,5,26,10"; in frame 1 it starts "1,0,14,5". Each pair ends in a comma,
        // and the last one is chopped off below.
        for (int p = 0; p < 20; ++p)
            points += QStringLiteral("%1,%2,").arg((i * 7 + p * 13 + frame) % 600).arg((i * 11 + p * 5) % 600);
        points.chop(1);
        if (i)
            children += QLatin1Char(',');
        children += QStringLiteral(R"({"Sketch":{"id":"Sketch%1","width":"100","height":"100","left":"%2","top":"%3",)"
                                   R"("angle":"0","visible":"true","color":"0x112233","thickness":"4","points":"%4"}})")
                        .arg(i + 1)
                        .arg((i * 17 + frame) % 500)
                        .arg((i * 29) % 500)
                        .arg(points);
    }
    // Three groups are opened here, and each is closed by one "]}}" in the tail: the list of
    // children, the group's fields, then the object around them.
    return QStringLiteral(R"({"Group":{"id":"Shell","width":"750","height":"962.5","left":"0","top":"0","groupBackgroundColor":"0xf0f0f0",)"
                          R"("groupBackgroundAlpha":"1","visible":"true","clip":"true","resizeChildren":"true","children":[)"
                          R"({"Group":{"id":"Base","width":"600","height":"600","groupBackgroundColor":"0xFFFFFF","groupBackgroundAlpha":"1",)"
                          R"("visible":"true","clip":"false","resizeChildren":"true","children":[{"Group":{"id":"Canvas","width":"600",)"
                          R"("height":"600","left":"0","top":"0","groupBackgroundColor":"0xFFFFFF","groupBackgroundAlpha":"0","visible":"true",)"
                          R"("clip":"false","resizeChildren":"true","children":[)") +
           children + QStringLiteral("]}}]}}]}}");
}

QImage page(int i)
{
    // QImage leaves its pixels unset, so the gradient has to cover the whole rectangle before
    // anything else is drawn. The colours stay within 0 to 255 for i up to 31; at the last page, i
    // = 23, green is 148 and blue is 229.
    QImage image(600, 600, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 600, 600);
    g.setColorAt(0, QColor(250, 240 - i * 4, 220));
    g.setColorAt(1, QColor(40, 90, 160 + i * 3));
    p.fillRect(image.rect(), g);
    p.setPen(QPen(Qt::black, 6));
    p.drawEllipse(QPointF(300 + i * 5, 300), 120.0, 80.0 + i * 4);
    return image;
}

QList<QImage> pages()
{
    // Drawn once, by the first caller. Callers ask for it before their timed loop, so the drawing
    // stays out of the figures, and later calls share the same pixels.
    static const QList<QImage> list = [] {
        QList<QImage> out;
        for (int i = 0; i < 24; ++i)
            out << page(i);
        return out;
    }();
    return list;
}

// The app and a server, set up once for the whole run.
struct World {
    // Declared before the server so that it is destroyed after it: the server's files stay in
    // place until the server has gone.
    QTemporaryDir dir;
    KestroServer server;
    std::shared_ptr<Story> story;

    World()
    {
        // The storage root, clock and secure store are put in place before the server opens and
        // before anyone signs in.
        StorageDirectory::instance().setRoot(dir.filePath("app"));
        QDir().mkpath(dir.filePath("app"));
        Clock::install(std::make_unique<VirtualClock>());
        SecureStore::install(std::make_unique<bench::MemorySecureStore>());
        Logger::Instance().setEchoToDebugOutput(false);
        server.open(dir.filePath("server"));
        server.start(0);
        // Asked for after start(), when the server is already running, and set before the service
        // is first used below.
        Configuration::Instance().setProperty("ServiceURL", server.apiURL());
        Configuration::Instance().setProperty("TokenHeader", QStringLiteral("X-AUTH-TOKEN"));
        KestroService::Instance();
        // -1 stands for no answer yet. The wait ends at the first code of zero or more, whichever
        // it is.
        int code = -1;
        Auth::Instance().signInEmail("bench@example.org", "pw", [&](int c) { code = c; });
        spin([&] { return code >= 0; });
        story = std::make_shared<Story>();
        story->create(1);
        std::vector<std::shared_ptr<Frame>> frames;
        for (int i = 0; i < FRAMES; ++i) {
            auto frame = std::make_shared<Frame>(i + 1);
            frame->build(frameText(i, COMPONENTS), "json");
            frames.push_back(frame);
        }
        story->setFrames(frames);
        // The local story takes the id that the server answers with. Later updates, the reload and
        // the bare Qt URL all address the stored kest by it.
        const Value created = run("createStory", {Value(story)});
        story->setId(created["story"].objectAs<Story>()->id());
    }

    // Runs the event loop by hand until done() holds. The callbacks and replies waited for are
    // delivered inside processEvents, so a plain sleep here would never see them. The 5 is a limit
    // in milliseconds on one pass; with no events pending the pass returns at once and the loop
    // polls again.
    static void spin(const std::function<bool()> &done)
    {
        while (!done())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // Turns a service call with a callback into one that blocks. The callback goes in as the last
    // argument, and its first argument becomes the result, or an empty Value if it was given none.
    Value run(const QString &name, ValueList args)
    {
        // The callback shares ownership of both results, so they stay alive for as long as it is
        // kept, even after this method has returned.
        auto answer = std::make_shared<Value>();
        auto answered = std::make_shared<bool>(false);
        args.push_back(Value::callback([answer, answered](const ValueList &a) {
            *answer = a.empty() ? Value() : a[0];
            *answered = true;
        }));
        Service::Instance().call(KestroService::Instance().operation(name), std::move(args));
        spin([&] { return *answered; });
        return *answer;
    }
};

// Built at the first call, so a run filtered to the render cases starts no server. It needs the
// QCoreApplication that main creates first. Callers fetch it before their loop to keep the setup
// untimed.
World &world()
{
    static World w;
    return w;
}

// The client: frames serialised, sent, then read back and rebuilt.
void saveAndReloadThroughClient(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        w.run("updateStory", {Value(w.story)});
        // The copy knows nothing but its id, so the frames counted below must have come from the
        // answer and not from the story that was sent.
        auto copy = std::make_shared<Story>();
        copy->setId(w.story->id());
        w.run("getFrames", {Value(copy)});
        if (copy->numFrames() != FRAMES)
            state.SkipWithError("frames did not come back");
    }
}
// Wall time is used because the main thread's CPU time would leave out work done on other threads.
BENCHMARK(saveAndReloadThroughClient)->Unit(benchmark::kMillisecond)->UseRealTime();

// Bare Qt: the same texts as one form body over QNetworkAccessManager, and the
// frame list fetched back as JSON, with no records built.
void saveAndReloadBareQt(benchmark::State &state)
{
    World &w = world();
    QUrlQuery form;
    // The keys run from 10000 to 10049, all five digits wide, so their order as text is also the
    // frame order. Texts are percent-encoded first, which leaves plain ASCII for toLatin1() to
    // convert without loss.
    for (int i = 0; i < FRAMES; ++i)
        form.addQueryItem(QStringLiteral("story[frames][%1]").arg(10000 + i),
                          QString::fromLatin1(QUrl::toPercentEncoding(frameText(i, COMPONENTS))));
    // Made once, before the loop: building and encoding the body is not part of the bare figure,
    // while the client serialises its frames in every round.
    const QByteArray body = form.query(QUrl::FullyEncoded).toLatin1();
    const QUrl storyURL(w.server.apiURL() + "/stories/" + w.story->id());
    const QByteArray token = Auth::Instance().authToken().toUtf8();
    QNetworkAccessManager network;
    for (auto _ : state) {
        QNetworkRequest put(storyURL);
        put.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        put.setRawHeader("X-AUTH-TOKEN", token);
        std::unique_ptr<QNetworkReply> saved(network.put(put, body));
        // The fetch starts only when the save has finished, so that it reads what this round
        // stored. The caller owns each reply, and unique_ptr frees it at the end of the round.
        World::spin([&] { return saved->isFinished(); });
        QNetworkRequest get(QUrl(storyURL.toString() + "/frames"));
        get.setRawHeader("X-AUTH-TOKEN", token);
        std::unique_ptr<QNetworkReply> loaded(network.get(get));
        World::spin([&] { return loaded->isFinished(); });
        const QJsonDocument doc = QJsonDocument::fromJson(loaded->readAll());
        if (doc.object().value("results").toArray().size() != FRAMES)
            state.SkipWithError("frames did not come back");
    }
}
BENCHMARK(saveAndReloadBareQt)->Unit(benchmark::kMillisecond)->UseRealTime();

// The machine's load while a case ran: the figures mean little without it.
void noteLoad(benchmark::State &state)
{
    // One sample is asked for, the average over the last minute, so it also reflects what ran just
    // before this case. If it can't be had, the counter is left out.
    double load[1] = {0};
    if (getloadavg(load, 1) == 1)
        state.counters["load"] = load[0];
}

// Our render of the 24 pages, as the render worker makes it.
void renderGif24(benchmark::State &state)
{
    const QList<QImage> frames = pages();
    QByteArray gif;
    for (auto _ : state)
        gif = RenderMaker::makeGif(frames, 40);
    // Worked out after the loop, so it costs no measured time. It judges the GIF of the last
    // round.
    state.counters["meanError"] = bench::meanError(frames, gif);
    noteLoad(state);
}
BENCHMARK(renderGif24)->Unit(benchmark::kMillisecond)->UseRealTime();

// Four renders at once, as four kests' render jobs on the server's workers.
void renderGif24FourAtOnce(benchmark::State &state)
{
    const QList<QImage> frames = pages();
    // One buffer per thread, so no two threads write to the same array; the pages are shared and
    // only read. The buffers outlive the joins, and a round lasts as long as its slowest render.
    QByteArray gifs[4];
    for (auto _ : state) {
        std::vector<std::thread> renders;
        for (QByteArray &gif : gifs)
            renders.emplace_back([&frames, &gif] { gif = RenderMaker::makeGif(frames, 40); });
        for (std::thread &render : renders)
            render.join();
    }
    // A negative error marks a GIF that could not be compared. All four come from the same pages,
    // so one figure is reported for them.
    for (const QByteArray &gif : gifs)
        if (bench::meanError(frames, gif) < 0)
            state.SkipWithError("a render is wrong");
    state.counters["meanError"] = bench::meanError(frames, gifs[0]);
    noteLoad(state);
}
BENCHMARK(renderGif24FourAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

// Debian's ffmpeg as a process, on the same 24 pages as raw pixels: its
// two-pass palette GIF (palettegen, then paletteuse with its default
// dithering). Argument 0: one palette for the whole GIF (palettegen's default);
// 1: a palette per frame, as ours.
struct Ffmpeg {
    QTemporaryDir dir;
    // Empty when no such program is on the PATH. The cases check this before they call start().
    QString program = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));

    Ffmpeg()
    {
        QFile raw(input());
        raw.open(QIODevice::WriteOnly);
        for (const QImage &frame : pages()) {
            // On a little-endian machine ARGB32 lies in memory as B, G, R, A, which is the bgra
            // named in start(). A row is 600 x 4 = 2400 bytes with no padding, so each page adds
            // exactly 1,440,000 bytes. Closing the file at the end of the constructor flushes it
            // before any process reads it.
            const QImage argb = frame.convertToFormat(QImage::Format_ARGB32);
            raw.write(reinterpret_cast<const char *>(argb.constBits()), argb.sizeInBytes());
        }
    }
    QString input() const { return dir.filePath(QStringLiteral("pages.bgra")); }
    QString output(int i) const { return dir.filePath(QStringLiteral("out%1.gif").arg(i)); }

    // Returns with the process still running; the caller owns it and waits with finished(). The
    // number i picks the output file, so processes running side by side need different ones.
    std::unique_ptr<QProcess> start(bool perFrame, int i) const
    {
        // The stream is split because it is read twice, once to choose colours and once to map
        // them. The two per-frame options belong together: stats_mode=single emits a palette for
        // each frame, and new=1 makes paletteuse take up each one.
        const QString graph = perFrame ? QStringLiteral("[0:v]split[a][b];[a]palettegen=stats_mode=single[p];"
                                                         "[b][p]paletteuse=new=1")
                                       : QStringLiteral("[0:v]split[a][b];[a]palettegen[p];[b][p]paletteuse");
        auto process = std::make_unique<QProcess>();
        // Raw pixels have no header, so format, size and rate must be given before -i. With -y
        // each round may overwrite the file of the last.
        process->start(program, {"-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", "600x600",
                                 "-framerate", "25", "-i", input(), "-filter_complex", graph, output(i)});
        return process;
    }
    static bool finished(QProcess &process)
    {
        // The exit code means something only after a normal exit, so that is checked first. Ask
        // once per process: waitForFinished() returns false for one that has already finished.
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    QByteArray result(int i) const
    {
        QFile file(output(i));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

void renderGif24Ffmpeg(benchmark::State &state)
{
    const Ffmpeg ffmpeg;
    if (ffmpeg.program.isEmpty()) {
        state.SkipWithError("ffmpeg is not installed (apt-get install ffmpeg)");
        return;
    }
    const bool perFrame = state.range(0) == 1;
    for (auto _ : state) {
        // The temporary process lives until the end of the whole condition, so it is still there
        // while finished() waits. The time takes in starting the program and its reading and
        // writing of files.
        if (!Ffmpeg::finished(*ffmpeg.start(perFrame, 0))) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    state.counters["meanError"] = bench::meanError(pages(), ffmpeg.result(0));
    noteLoad(state);
}
BENCHMARK(renderGif24Ffmpeg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void renderGif24FfmpegFourAtOnce(benchmark::State &state)
{
    const Ffmpeg ffmpeg;
    if (ffmpeg.program.isEmpty()) {
        state.SkipWithError("ffmpeg is not installed (apt-get install ffmpeg)");
        return;
    }
    for (auto _ : state) {
        std::vector<std::unique_ptr<QProcess>> running;
        // All four are started before the first wait, or they would run one after another. Each
        // uses a single palette for its whole GIF.
        for (int i = 0; i < 4; ++i)
            running.push_back(ffmpeg.start(false, i));
        for (const auto &process : running)
            if (!Ffmpeg::finished(*process)) {
                state.SkipWithError("ffmpeg failed");
                return;
            }
    }
    state.counters["meanError"] = bench::meanError(pages(), ffmpeg.result(0));
    noteLoad(state);
}
BENCHMARK(renderGif24FfmpegFourAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare quantiser and giflib, frame after frame, at each of the
// quantiser's speeds (ours runs at 7).
void renderGif24BareQuantiser(benchmark::State &state)
{
    // Converted ahead of the loop, so only quantising and GIF writing are timed.
    QList<QImage> rgba;
    for (const QImage &frame : pages())
        rgba << frame.convertToFormat(QImage::Format_RGBA8888);
    const int speed = int(state.range(0));
    QByteArray gif;
    for (auto _ : state)
        gif = bench::bareGif(rgba, speed);
    state.counters["speed"] = speed;
    state.counters["meanError"] = bench::meanError(rgba, gif);
    noteLoad(state);
}
BENCHMARK(renderGif24BareQuantiser)->DenseRange(1, 10)->Unit(benchmark::kMillisecond)->UseRealTime();

// Bare giflib: the same 24 frames on one fixed 6x6x6 palette, no quantiser.
void renderGif24BareGiflib(benchmark::State &state)
{
    const QList<QImage> frames = pages();
    for (auto _ : state) {
        QByteArray out;
        int error = 0;
        // giflib hands its bytes to appendToBuffer, which is given the address of out, so out has
        // to live until the file is closed.
        GifFileType *gif = EGifOpen(&out, bench::appendToBuffer, &error);
        GifColorType colours[256] = {};
        // Six levels per channel, 51 apart, fill entries 0 to 215; the rest stay black, as a GIF
        // palette's size must be a power of two. Entry 100 is (102, 204, 204): 100 / 36 = 2, 16 %
        // 6 = 4 and 100 % 6 = 4.
        for (int i = 0; i < 216; ++i)
            colours[i] = {GifByteType((i / 36) * 51), GifByteType(((i / 6) % 6) * 51), GifByteType((i % 6) * 51)};
        ColorMapObject *map = GifMakeMapObject(256, colours);
        EGifPutScreenDesc(gif, 600, 600, 8, 0, map);
        std::vector<GifByteType> line(600);
        for (const QImage &frame : frames) {
            const QImage rgb = frame.convertToFormat(QImage::Format_RGB32);
            // A graphics control block applies to the image that follows, so one goes before each
            // frame. The middle bytes are the delay, low byte first: 4 hundredths of a second.
            const unsigned char ext[4] = {0, 4, 0, 0};
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
            EGifPutImageDesc(gif, 0, 0, 600, 600, false, nullptr);
            for (int y = 0; y < 600; ++y) {
                const QRgb *px = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
                // The inverse of the palette above, rounding down: (250, 240, 220) gives 4, 4, 4
                // and so entry 4 x 36 + 4 x 6 + 4 = 172. The highest is 215, for white.
                for (int x = 0; x < 600; ++x)
                    line[size_t(x)] = GifByteType((qRed(px[x]) / 51) * 36 + (qGreen(px[x]) / 51) * 6 + qBlue(px[x]) / 51);
                EGifPutLine(gif, line.data(), 600);
            }
        }
        // Closing writes the end of the GIF and frees the handle. The colour map is freed apart,
        // as giflib keeps its own copy.
        EGifCloseFile(gif, &error);
        GifFreeMapObject(map);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(renderGif24BareGiflib)->Unit(benchmark::kMillisecond)->UseRealTime();

// The MP4 path is FFmpeg's libraries end to end; its anchor is the cheapest
// bare work on the same frames, converting each to the encoder's input form.
void renderMp424(benchmark::State &state)
{
    const QList<QImage> frames = pages();
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.mp4");
    for (auto _ : state) {
        // Every round writes to the same path, so the time includes the file output.
        if (!RenderMaker::makeMp4(frames, 40, path))
            state.SkipWithError("encoding failed");
    }
}
BENCHMARK(renderMp424)->Unit(benchmark::kMillisecond)->UseRealTime();

void renderMp424BareFrameConversion(benchmark::State &state)
{
    const QList<QImage> frames = pages();
    for (auto _ : state) {
        // Each converted page is dropped at once, so a round also allocates and frees 24 buffers
        // of 1,080,000 bytes.
        for (const QImage &frame : frames)
            benchmark::DoNotOptimize(frame.convertToFormat(QImage::Format_RGB888));
    }
}
BENCHMARK(renderMp424BareFrameConversion)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Created before any case runs, since the network calls and processEvents need it.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Manager::destroyAll();
    return 0;
}
