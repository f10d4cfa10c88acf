// Saving and publishing a kest of 50 frames of 300 components to the local
// server through the editor's save (the stored form and the update, every
// frame drawn by the player, captured, encoded and uploaded by the frame
// uploader) beside the same work done with the bare libraries: the same JSON
// PUT, as many QPainter renders, TurboJPEG encodes and multipart PUTs, one
// request at a time. Each reports the time until the kest is published (the
// first frame's picture stored) and, as the case's time, until the last
// frame's picture has arrived. The player's 100 ms wait before each capture is
// a fixed delay of the design (5 s for 50 frames on the real clock); both
// cases run on the virtual clock, which skips it.
#include "KestroServer.h"
#include "MemorySecureStore.h"
#include "application/controllers/KestSave.h"
#include "application/controllers/KestroEditorController.h"
#include "applib/managers/Auth.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/commands/TreePath.h"
#include "drawinglib/components/ComponentFactory.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/engine/FakeEditorView.h"
#include "drawinglib/events/EditorEvent.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "drawinglib/managers/Media.h"
#include "drawinglib/players/ComponentPlayer.h"
#include "managers/FrameUploader.h"
#include "managers/KestroService.h"
#include "platform/VirtualClock.h"
#include "platform/securestore/SecureStore.h"
#include "platform/storage/StorageDirectory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdlib>
#include <memory>

using namespace kestro;

namespace {

constexpr int FRAMES = 50;
constexpr int COMPONENTS = 300;
constexpr int QUALITY = 80;

QString pointText(QRandomGenerator &random, int n, double width, double height)
{
    QString out;
    for (int i = 0; i < n; ++i) {
        if (i)
            out += QLatin1Char(',');
        out += Value::numberToString(random.bounded(int(width))) + QLatin1Char(',') +
               Value::numberToString(random.bounded(int(height)));
    }
    return out;
}

// Drawn kinds only: sketches, fills, lines, arrows, boxes and circles.
std::shared_ptr<Component> component(QRandomGenerator &random, int i)
{
    static const QStringList kinds{"Sketch", "Sketch", "SketchFill", "Line", "Arrow", "Rectangle", "Circle"};
    auto made = ComponentFactory::create(kinds[i % kinds.size()]);
    made->create();
    const double width = 20 + random.bounded(140);
    const double height = 20 + random.bounded(140);
    made->setProperty(QStringLiteral("left"), random.bounded(440));
    made->setProperty(QStringLiteral("top"), random.bounded(440));
    made->setProperty(QStringLiteral("width"), width);
    made->setProperty(QStringLiteral("height"), height);
    made->setProperty(QStringLiteral("color"), QStringLiteral("0x%1").arg(random.bounded(0xFFFFFF), 6, 16, QLatin1Char('0')));
    if (made->getProperties().has(QStringLiteral("points")))
        made->setProperty(QStringLiteral("points"), pointText(random, 30, width, height));
    return made;
}

std::shared_ptr<Group> canvasOf(const Frame &frame)
{
    return TreePath::findGroup({"Shell", "Base", "Canvas"}, frame);
}

// 300 components in the first frame, every later frame a copy with each of
// them moved a little, as an animation has it.
std::shared_ptr<Story> makeKest()
{
    auto story = std::make_shared<Story>();
    story->create(1);
    QRandomGenerator random(7);
    auto canvas = canvasOf(*story->frames().front());
    for (int i = 0; i < COMPONENTS; ++i)
        canvas->addChildComponent(component(random, i));
    for (int f = 1; f < FRAMES; ++f) {
        story->insertFrameCopy(f - 1);
        for (const auto &child : canvasOf(*story->frames()[size_t(f)])->getChildComponents()) {
            child->setProperty(QStringLiteral("left"), child->left() + 2);
            child->setProperty(QStringLiteral("top"), child->top() + 1);
        }
    }
    return story;
}

// The connection time-outs run on the clock that the spin below moves far
// faster than real time: out of its reach, as the tests set them.
ServerSettings settings()
{
    ServerSettings settings;
    settings.http.idleTimeoutMs = 24 * 3600 * 1000;
    settings.http.headTimeoutMs = 24 * 3600 * 1000;
    return settings;
}

struct World {
    QTemporaryDir dir;
    KestroServer server{settings()};
    VirtualClock *clock = nullptr;
    std::shared_ptr<Story> story;
    QByteArray token;

    World()
    {
        StorageDirectory::instance().setRoot(dir.filePath("app"));
        QDir().mkpath(dir.filePath("app"));
        clock = &static_cast<VirtualClock &>(Clock::install(std::make_unique<VirtualClock>()));
        SecureStore::install(std::make_unique<bench::MemorySecureStore>());
        Logger::Instance().setEchoToDebugOutput(false);
        server.open(dir.filePath("server"));
        server.start(0);
        Configuration &config = Configuration::Instance();
        config.setProperty("ServiceURL", server.apiURL());
        config.setProperty("TokenHeader", QStringLiteral("X-AUTH-TOKEN"));
        config.setProperty("StoryWidth", QStringLiteral("600"));
        config.setProperty("StoryHeight", QStringLiteral("600"));
        config.setProperty("RenderQuality", QString::number(QUALITY));
        config.setProperty("Link", QStringLiteral("true"));
        config.setProperty("Quality", QStringLiteral("Low"));
        ComponentDefaults::Instance().load(ComponentDefaults::DEFAULT_URL);
        KestroService::Instance();
        int code = -1;
        Auth::Instance().signInEmail("bench@example.org", "pw", [&](int c) { code = c; });
        spin([&] { return code >= 0; });
        token = Auth::Instance().authToken().toUtf8();
        story = makeKest();
        // Made once on the server: every save of the run updates it.
        bool created = false;
        Service::Instance().call(KestroService::Instance().operation("createStory"),
                                 {Value(story), Value::callback([&](const ValueList &a) {
                                      story->setId(a[0]["story"].objectAs<Story>()->getProperty("id"));
                                      created = true;
                                  })});
        spin([&] { return created; });
    }

    // The network and the virtual clock together.
    void spin(const std::function<bool()> &done)
    {
        while (!done()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            clock->advance(10);
        }
    }
    QString url(const QString &path) const { return server.apiURL() + "/stories/" + story->id() + path; }
};

World &world()
{
    static World w;
    return w;
}

void noteLoad(benchmark::State &state)
{
    double load[1] = {0};
    if (getloadavg(load, 1) == 1)
        state.counters["load"] = load[0];
}

// The app: the editor's save, as the edit bar's Save starts it, and the
// editor closed on "EditorPublish" as the main controller closes it.
void saveThroughTheEditor(benchmark::State &state)
{
    World &w = world();
    double publishMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_shared<FakeEditorView>();
        auto editor = std::make_shared<KestroEditorController>(w.story, std::make_shared<ComponentPlayer>(w.story));
        editor->setViewFactory([view](EditorController &) { return view; });
        editor->edit();
        bool published = false;
        QElapsedTimer timer;
        editor->addEventListener(EditorEvent::PUBLISH, [&](Event &) {
            published = true;
            publishMs += double(timer.nsecsElapsed()) / 1e6;
            editor->dispose();
        });
        state.ResumeTiming();

        timer.start();
        editor->save();
        KestSave *save = editor->saving().get();
        w.spin([&] { return published || !save->isSaving(); });
        if (!published) {
            for (const auto &entry : Logger::Instance().entries())
                if (entry.level >= Logger::WARN)
                    fprintf(stderr, "%s\n", qPrintable(entry.message));
            state.SkipWithError("the save did not publish");
            break;
        }
        w.spin([&] { return FrameUploader::Instance().status() == FrameUploader::WAITING; });

        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
    state.counters["publishMs"] = benchmark::Counter(publishMs, benchmark::Counter::kAvgIterations);
    noteLoad(state);
}
BENCHMARK(saveThroughTheEditor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The geometry the bare renders draw: each component's box and points.
struct Shape {
    QString kind;
    QRectF box;
    QPolygonF points;
    QColor colour;
    double thickness;
};

std::vector<std::vector<Shape>> shapes(const Story &story)
{
    std::vector<std::vector<Shape>> frames;
    for (const auto &frame : story.frames()) {
        std::vector<Shape> list;
        for (const auto &c : canvasOf(*frame)->getChildComponents()) {
            const double thickness = c->getProperty("thickness").toNumber();
            Shape s{c->type(), QRectF(c->left(), c->top(), c->width(), c->height()), {},
                    QColor::fromRgb(QRgb(c->getProperty("color").toString().toUInt(nullptr, 16))),
                    std::isfinite(thickness) ? thickness : 4};
            const QStringList numbers = c->getProperty("points").toString().split(',', Qt::SkipEmptyParts);
            for (int i = 0; i + 1 < numbers.size(); i += 2)
                s.points << QPointF(s.box.left() + numbers[i].toDouble(), s.box.top() + numbers[i + 1].toDouble());
            list.push_back(s);
        }
        frames.push_back(std::move(list));
    }
    return frames;
}

QImage paint(const std::vector<Shape> &frame)
{
    QImage image(600, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (const Shape &s : frame) {
        p.setPen(QPen(s.colour, s.thickness, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(s.kind == "SketchFill" ? QBrush(s.colour) : Qt::NoBrush);
        if (s.kind == "Rectangle")
            p.drawRect(s.box);
        else if (s.kind == "Circle")
            p.drawEllipse(s.box);
        else if (s.kind == "SketchFill")
            p.drawPolygon(s.points);
        else
            p.drawPolyline(s.points);
    }
    return image;
}

QByteArray encode(tjhandle handle, const QImage &image)
{
    unsigned char *out = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, image.constBits(), image.width(), int(image.bytesPerLine()), image.height(), TJPF_BGRX, &out,
                &size, TJSAMP_420, QUALITY, 0);
    QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(size));
    tjFree(out);
    return bytes;
}

// The bare libraries: the same form body PUT, the frames painted with
// QPainter, encoded with TurboJPEG and PUT one at a time as multipart
// bodies with QHttpMultiPart, in the order the save does it.
void saveBare(benchmark::State &state)
{
    World &w = world();
    QUrlQuery form;
    for (int i = 0; i < FRAMES; ++i)
        form.addQueryItem(QStringLiteral("story[frames][%1]").arg(10000 + i),
                          QString::fromLatin1(QUrl::toPercentEncoding(
                              w.story->frames()[size_t(i)]->serialize(QStringLiteral("json")))));
    const QByteArray body = form.query(QUrl::FullyEncoded).toLatin1();
    const auto geometry = shapes(*w.story);
    tjhandle handle = tjInitCompress();
    QNetworkAccessManager network;
    const auto send = [&](QNetworkRequest request, auto &&put) {
        request.setRawHeader("X-AUTH-TOKEN", w.token);
        std::unique_ptr<QNetworkReply> reply(put(request));
        w.spin([&] { return reply->isFinished(); });
        if (reply->error() != QNetworkReply::NoError)
            state.SkipWithError("a request failed");
    };
    const auto putFrame = [&](int position, const QByteArray &jpeg) {
        auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart file;
        file.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"frame[image]\"; filename=\"file\""));
        file.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
        file.setBody(jpeg);
        multipart->append(file);
        send(QNetworkRequest(QUrl(w.url("/frames/" + QString::number(position)))), [&](const QNetworkRequest &r) {
            QNetworkReply *reply = network.put(r, multipart);
            multipart->setParent(reply);
            return reply;
        });
    };
    double publishMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QNetworkRequest update{QUrl(w.url(QString()))};
        update.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        send(update, [&](const QNetworkRequest &r) { return network.put(r, body); });
        std::vector<QImage> pictures;
        for (const auto &frame : geometry)
            pictures.push_back(paint(frame));
        putFrame(1, encode(handle, pictures[0]));
        publishMs += double(timer.nsecsElapsed()) / 1e6;
        for (int i = 1; i < FRAMES; ++i)
            putFrame(i + 1, encode(handle, pictures[size_t(i)]));
    }
    tjDestroy(handle);
    state.counters["publishMs"] = benchmark::Counter(publishMs, benchmark::Counter::kAvgIterations);
    noteLoad(state);
}
BENCHMARK(saveBare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Manager::destroyAll();
    return 0;
}
