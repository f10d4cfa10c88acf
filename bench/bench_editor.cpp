#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "drawinglib/application/controllers/EditorController.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/commands/ComponentCommand.h"
#include "drawinglib/commands/PropertyCommand.h"
#include "drawinglib/commands/TreePath.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/components/Rectangle.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "drawinglib/players/IFramePlayer.h"
#include "platform/EventDispatcher.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

using namespace kestro;

namespace {
constexpr int FRAMES = 100;
constexpr int COMPONENTS = 300;

// Shows nothing: the edits are measured, not the drawing.
class SilentPlayer : public IFramePlayer {
public:
    void play() override {}
    void stop() override {}
    void changeFrame(int) override {}
    bool hasFrame(int index) const override { return index >= 0 && index < FRAMES; }
    bool isPlaying() const override { return false; }
    unsigned frameNumber() const override { return 0; }
    void addFrames(unsigned, const std::vector<std::shared_ptr<Frame>> &) override {}
    void addFrame(unsigned, const std::shared_ptr<Frame> &) override {}
    void removeFrame(unsigned) override {}
    void renderFrame(unsigned) override {}
    EventDispatcher &events() override { return _events; }

private:
    EventDispatcher _events;
};

QGuiApplication *app()
{
    static int argc = 1;
    static char name[] = "bench_editor";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    return instance;
}

// 100 frames of 300 rectangles under the same ids, each frame's a little
// moved, and an editor on the first frame with Link on.
struct Kest {
    std::shared_ptr<Story> story = std::make_shared<Story>();
    std::shared_ptr<EditorController> editor;

    Kest()
    {
        app();
        Manager::destroyAll();
        Logger::Instance().setEchoToDebugOutput(false);
        Configuration &configuration = Configuration::Instance();
        configuration.setProperty(QStringLiteral("StoryWidth"), QStringLiteral("600"));
        configuration.setProperty(QStringLiteral("StoryHeight"), QStringLiteral("600"));
        configuration.setProperty(QStringLiteral("Link"), QStringLiteral("true"));
        ComponentDefaults::Instance().load(ComponentDefaults::DEFAULT_URL);
        story->create(FRAMES);
        for (int f = 0; f < FRAMES; ++f) {
            auto canvas = canvasOf(f);
            for (int i = 0; i < COMPONENTS; ++i) {
                auto box = std::make_shared<Rectangle>();
                box->create();
                box->setId(QStringLiteral("r%1").arg(i));
                box->setProperty(QStringLiteral("left"), (i * 7 + f) % 600);
                box->setProperty(QStringLiteral("top"), (i * 13 + f) % 600);
                box->setProperty(QStringLiteral("width"), 20);
                box->setProperty(QStringLiteral("height"), 20);
                canvas->addChildComponent(box);
            }
        }
        editor = std::make_shared<EditorController>(story, std::make_shared<SilentPlayer>());
        editor->edit();
    }
    ~Kest()
    {
        editor.reset();
        Manager::destroyAll();
    }
    std::shared_ptr<Group> canvasOf(int frame) const
    {
        return TreePath::findGroup({"Shell", "Base", "Canvas"}, *story->frames()[size_t(frame)]);
    }
};

// A linked move of one component: recorded through the history, reaching the
// 99 later frames, then undone.
void BM_LinkedPropertyExecuteUndo(benchmark::State &state)
{
    Kest kest;
    auto target = kest.canvasOf(0)->getChildComponent(QStringLiteral("r150"));
    double left = 0;
    for (auto _ : state) {
        left += 1;
        kest.editor->addCommand(kest.editor->propertyCommand(target, QStringLiteral("left"), left,
                                                             target->getProperty(QStringLiteral("left"))));
        kest.editor->undo(false);
    }
    state.counters["frames"] = FRAMES;
    state.counters["components"] = COMPONENTS;
}
BENCHMARK(BM_LinkedPropertyExecuteUndo)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same change on the bare tree: each frame's instance looked up by id in
// its Canvas, set, and set back.
void BM_BarePropertyAllFrames(benchmark::State &state)
{
    Kest kest;
    const QString id = QStringLiteral("r150");
    const QString name = QStringLiteral("left");
    double left = 0;
    for (auto _ : state) {
        left += 1;
        std::vector<Value> old;
        old.reserve(FRAMES);
        for (int f = 0; f < FRAMES; ++f) {
            auto c = kest.canvasOf(f)->getChildComponent(id);
            old.push_back(c->getProperty(name));
            c->setProperty(name, left, f == 0);
        }
        for (int f = 0; f < FRAMES; ++f)
            kest.canvasOf(f)->getChildComponent(id)->setProperty(name, old[size_t(f)], f == 0);
    }
}
BENCHMARK(BM_BarePropertyAllFrames)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The small rectangle each add case puts on the page, at its own place.
std::shared_ptr<Rectangle> newBox(int n)
{
    auto box = std::make_shared<Rectangle>();
    box->create();
    box->setProperty(QStringLiteral("left"), n % 600);
    box->setProperty(QStringLiteral("width"), 20);
    box->setProperty(QStringLiteral("height"), 20);
    return box;
}

// A linked add of a new rectangle: drawn, added here and copied into the 99
// later frames (each checked for the id first), then undone.
void BM_LinkedAddExecuteUndo(benchmark::State &state)
{
    Kest kest;
    auto canvas = kest.canvasOf(0);
    int n = 0;
    for (auto _ : state) {
        auto box = newBox(n++);
        kest.editor->addCommand(kest.editor->componentCommand(ComponentCommand::ADD, box, canvas));
        kest.editor->undo(false);
    }
}
BENCHMARK(BM_LinkedAddExecuteUndo)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same on the bare tree: a new rectangle drawn and appended to every
// frame's Canvas (a copy in each later frame), then taken out again.
void BM_BareAddAllFrames(benchmark::State &state)
{
    Kest kest;
    int n = 0;
    for (auto _ : state) {
        auto box = newBox(n++);
        box->draw();
        kest.canvasOf(0)->addChildComponent(box);
        for (int f = 1; f < FRAMES; ++f)
            kest.canvasOf(f)->addChildComponent(box->copy());
        for (int f = 0; f < FRAMES; ++f)
            kest.canvasOf(f)->removeChildComponent(box);
    }
}
BENCHMARK(BM_BareAddAllFrames)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The bare add again, with the one check a linked add makes per later frame:
// whether that frame's Canvas already has a child of the id. Reading the 300
// children's ids from their property maps is most of the linked add's time.
void BM_BareAddCheckedAllFrames(benchmark::State &state)
{
    Kest kest;
    int n = 0;
    for (auto _ : state) {
        auto box = newBox(n++);
        box->draw();
        kest.canvasOf(0)->addChildComponent(box);
        for (int f = 1; f < FRAMES; ++f) {
            auto canvas = kest.canvasOf(f);
            if (!canvas->getChildComponent(box->id()))
                canvas->addChildComponent(box->copy());
        }
        for (int f = 0; f < FRAMES; ++f)
            kest.canvasOf(f)->removeChildComponent(box);
    }
}
BENCHMARK(BM_BareAddCheckedAllFrames)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
