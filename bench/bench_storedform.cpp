/*
 * Makes one kest of 50 frames from a fixed random seed, keeps it as JSON text, and times reading,
 * building, writing and copying it beside QJsonDocument's work on the same texts. texts() holds
 * the strings for the whole run, and readAll() turns them into frames for the cases that need
 * built trees. Configuration and component defaults are shared by the whole process, so main sets
 * them before any case asks for the texts. One case tears the managers down and sets them up again
 * in each round, and the cases after it carry on with what it leaves.
 */
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/components/ComponentFactory.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "platform/Value.h"
#include "platform/json/JsonReader.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <malloc.h>

using namespace kestro;

namespace {
constexpr int FRAMES = 50;
constexpr int COMPONENTS = 300;

// Writes n points as 2n numbers from 0 to 299.9 with at most one decimal: a draw of 1234 becomes
// 123.4.
QString pointText(QRandomGenerator &random, int n)
{
    QString out;
    for (int i = 0; i < 2 * n; ++i) {
        if (i)
            out += QLatin1Char(',');
        out += Value::numberToString(random.bounded(3000) / 10.0);
    }
    return out;
}

std::shared_ptr<Component> component(QRandomGenerator &random, int i)
{
    // The list is weighted by repetition: three in eleven are plain sketches. The index wraps, so
    // component 11 is a Sketch again and 14 a SketchFill.
    static const QStringList kinds{"Sketch", "Sketch", "Sketch", "SketchFill", "SketchArrow", "Line",
                                   "Arrow",  "Rectangle", "Circle", "Text", "Image"};
    auto c = ComponentFactory::create(kinds[i % kinds.size()]);
    c->create();
    c->setProperty(QStringLiteral("left"), random.bounded(60000) / 100.0);
    c->setProperty(QStringLiteral("top"), random.bounded(60000) / 100.0);
    // Nine decimals make for long numbers in the text, unlike the two decimals of left and top.
    c->setProperty(QStringLiteral("width"), 10.123456789 + random.bounded(300));
    // Kinds without a points property are left as they are, and draw no random numbers for it.
    if (c->getProperties().has(QStringLiteral("points")))
        c->setProperty(QStringLiteral("points"), pointText(random, 40));
    return c;
}

// Shell > Base > Canvas holding 300 components, every tenth one a group of
// three; each frame moves things a little, as an animation does.
std::vector<QString> kest()
{
    Story story;
    story.create(1);
    auto shell = std::dynamic_pointer_cast<Group>(story.frames().front()->components().front());
    auto canvas = std::dynamic_pointer_cast<Group>(
        std::dynamic_pointer_cast<Group>(shell->getChildComponentAtIndex(0))->getChildComponentAtIndex(0));
    // The fixed seed gives the same kest in every run. Adding or reordering draws changes all that
    // follow, and figures can then no longer be compared with earlier ones.
    QRandomGenerator random(42);
    int made = 0;
    while (made < COMPONENTS) {
        // A group counts as four, itself and its three children. Groups start at 9, 19, 29 and so
        // on; after the one at 9 the count is 13, and six single components follow before the
        // next. The last group starts at 299, so the count ends at 303.
        if (made % 10 == 9) {
            auto group = std::make_shared<Group>();
            group->create();
            for (int k = 0; k < 3; ++k)
                group->addChildComponent(component(random, made + k));
            canvas->addChildComponent(group);
            made += 4;
        } else {
            canvas->addChildComponent(component(random, made++));
        }
    }
    std::vector<QString> frames;
    auto frame = story.frames().front();
    for (int f = 0; f < FRAMES; ++f) {
        // Written before the copy is moved, so the first text has the original places and the last
        // has them shifted by 49 x 1.5 = 73.5. Only the Canvas's direct children are moved; a
        // group's own children keep their left.
        frames.push_back(frame->serialize(QStringLiteral("json")));
        frame = frame->copyFrame();
        for (const auto &child : std::dynamic_pointer_cast<Group>(
                 std::dynamic_pointer_cast<Group>(
                     std::dynamic_pointer_cast<Group>(frame->components().front())->getChildComponentAtIndex(0))
                     ->getChildComponentAtIndex(0))
                 ->getChildComponents())
            child->setProperty(QStringLiteral("left"), child->left() + 1.5);
    }
    return frames;
}

const std::vector<QString> &texts()
{
    static const std::vector<QString> frames = kest();
    return frames;
}

std::vector<std::shared_ptr<Frame>> readAll()
{
    std::vector<std::shared_ptr<Frame>> frames;
    for (const QString &text : texts()) {
        auto frame = std::make_shared<Frame>();
        frame->build(text, QStringLiteral("json"));
        frames.push_back(std::move(frame));
    }
    return frames;
}

// Called after the loop, when the iteration count is final. Bytes are counted as UTF-8, not as
// QString's two-byte units, so that all cases share one measure.
void perFrame(benchmark::State &state)
{
    state.SetItemsProcessed(state.iterations() * FRAMES);
    qint64 bytes = 0;
    for (const QString &text : texts())
        bytes += text.toUtf8().size();
    state.SetBytesProcessed(state.iterations() * bytes);
}

qint64 utf8Bytes()
{
    qint64 bytes = 0;
    for (const QString &text : texts())
        bytes += text.toUtf8().size();
    return bytes;
}

// Bytes the heap holds now (small blocks and mapped ones alike).
qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// What a built result holds, as a multiple of the stored text's UTF-8 size.
template <typename Build>
void reportMemory(benchmark::State &state, Build build)
{
    // The result must still be alive at the second reading; what build() frees before returning is
    // not counted. A heldPerTextByte of 2 means two heap bytes for each byte of text.
    malloc_trim(0);
    const qint64 before = heapInUse();
    auto held = build();
    const qint64 after = heapInUse();
    benchmark::DoNotOptimize(held);
    state.counters["heldBytes"] = double(after - before);
    state.counters["heldPerTextByte"] = double(after - before) / double(utf8Bytes());
}

// A kest read into a process that has read nothing yet: empty registry and
// id counters, as when the app opens its first kest.
void freshRegistry()
{
    // Teardown comes first, so that the settings below reach the new managers. They repeat those
    // in main and must stay equal to them, or this case would read under other conditions than the
    // rest.
    Manager::destroyAll();
    JsonReader::forgetSharedTexts();
    Logger::Instance().setEchoToDebugOutput(false);
    Configuration::Instance().setProperty(QStringLiteral("StoryWidth"), QStringLiteral("600"));
    Configuration::Instance().setProperty(QStringLiteral("StoryHeight"), QStringLiteral("600"));
    ComponentDefaults::Instance().load(ComponentDefaults::DEFAULT_URL);
}

void readAndBuildFirst(benchmark::State &state)
{
    // Makes the texts while main's setup still stands, and outside the timed rounds.
    texts();
    for (auto _ : state) {
        state.PauseTiming();
        freshRegistry();
        state.ResumeTiming();
        benchmark::DoNotOptimize(readAll());
    }
    perFrame(state);
}

void readAndBuild(benchmark::State &state)
{
    reportMemory(state, readAll);
    // The frames die at the end of the statement, so their release is timed too. The next case
    // leaves it out, and the difference between the two is its cost.
    for (auto _ : state)
        benchmark::DoNotOptimize(readAll());
    perFrame(state);
}

void readAndBuildWithoutRelease(benchmark::State &state)
{
    // The same, with the release of the built trees left out of the timing.
    for (auto _ : state) {
        auto frames = readAll();
        state.PauseTiming();
        frames.clear();
        state.ResumeTiming();
    }
    perFrame(state);
}

void write(benchmark::State &state)
{
    const auto frames = readAll();
    for (auto _ : state)
        for (const auto &frame : frames)
            benchmark::DoNotOptimize(frame->serialize(QStringLiteral("json")));
    perFrame(state);
}

void bareParse(benchmark::State &state)
{
    // Converted ahead of time, so this is parsing alone; bareParseFromText adds the conversion.
    std::vector<QByteArray> utf8;
    for (const QString &text : texts())
        utf8.push_back(text.toUtf8());
    reportMemory(state, [&] {
        std::vector<QJsonDocument> documents;
        for (const QByteArray &bytes : utf8)
            documents.push_back(QJsonDocument::fromJson(bytes));
        return documents;
    });
    for (auto _ : state)
        for (const QByteArray &bytes : utf8)
            benchmark::DoNotOptimize(QJsonDocument::fromJson(bytes));
    perFrame(state);
}

void valueParse(benchmark::State &state)
{
    // The order-keeping reader alone, before any component is built.
    for (auto _ : state)
        for (const QString &text : texts())
            benchmark::DoNotOptimize(JsonReader::parse(text));
    perFrame(state);
}

void valueParseWithoutRelease(benchmark::State &state)
{
    // Kept outside the loop because clear() retains the capacity: after the first round no time
    // goes on growing the vector.
    std::vector<JsonReader::Result> results;
    for (auto _ : state) {
        for (const QString &text : texts())
            results.push_back(JsonReader::parse(text));
        state.PauseTiming();
        results.clear();
        state.ResumeTiming();
    }
    perFrame(state);
}

void bareParseFromText(benchmark::State &state)
{
    // The frames arrive as text; this is the parse with its conversion to UTF-8.
    for (auto _ : state)
        for (const QString &text : texts())
            benchmark::DoNotOptimize(QJsonDocument::fromJson(text.toUtf8()));
    perFrame(state);
}

void bareWrite(benchmark::State &state)
{
    std::vector<QJsonDocument> documents;
    for (const QString &text : texts())
        documents.push_back(QJsonDocument::fromJson(text.toUtf8()));
    // Converted back to a QString so that it ends in the same kind of text as the stored form.
    // QJsonObject sorts its keys, so their order may differ from the input.
    for (auto _ : state)
        for (const QJsonDocument &document : documents)
            benchmark::DoNotOptimize(QString::fromUtf8(document.toJson(QJsonDocument::Compact)));
    perFrame(state);
}

// One Link-sized step: a frame's whole tree carried into a new frame.
void copyFrameTree(benchmark::State &state)
{
    const auto frames = readAll();
    for (auto _ : state)
        benchmark::DoNotOptimize(frames.front()->copyFrame());
    // One frame is copied per round, so perFrame(), which counts 50, would not fit.
    state.SetItemsProcessed(state.iterations());
}
} // namespace

BENCHMARK(readAndBuild)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(readAndBuildWithoutRelease)->Unit(benchmark::kMillisecond)->UseRealTime();
// Cases run in the order they are registered, so those below use the managers as this one's last
// round left them.
BENCHMARK(readAndBuildFirst)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bareParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(valueParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(valueParseWithoutRelease)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bareParseFromText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(write)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bareWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(copyFrameTree)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // This setup has to precede the cases, as the first call of texts() creates a story and its
    // components.
    Logger::Instance().setEchoToDebugOutput(false);
    Configuration::Instance().setProperty(QStringLiteral("StoryWidth"), QStringLiteral("600"));
    Configuration::Instance().setProperty(QStringLiteral("StoryHeight"), QStringLiteral("600"));
    ComponentDefaults::Instance().load(ComponentDefaults::DEFAULT_URL);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Manager::destroyAll();
    return 0;
}
