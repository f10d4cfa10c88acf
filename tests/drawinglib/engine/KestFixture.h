/*
 * Prepares the global managers and builds a small story with an editor on it, then offers lookups
 * into its frames. A test calls setUpManagers first, because clock() relies on the clock installed
 * there, and then build, which fills the four shared members that the lookups and the test read.
 * Frame numbers passed to the lookups count from 0, and paths start below the Canvas group.
 */
#pragma once

#include "FakeEditorView.h"
#include "FakePlayer.h"

#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "applib/managers/Manager.h"
#include "drawinglib/application/controllers/EditorController.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/commands/TreePath.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/components/Rectangle.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "platform/VirtualClock.h"

#include <QStringList>

namespace kestro {

// A kest on a 600 x 600 page whose frames hold the same components under the
// same ids, each later frame with positions of its own (as an animation has),
// and an editor controller on it with the recording view and player.
class KestFixture {
public:
    std::shared_ptr<Story> story;
    std::shared_ptr<FakePlayer> player;
    std::shared_ptr<FakeEditorView> view;
    std::shared_ptr<EditorController> editor;

    static void setUpManagers()
    {
        Manager::destroyAll();
        Clock::install(std::make_unique<VirtualClock>());
        Logger::Instance().setEchoToDebugOutput(false);
        Configuration &configuration = Configuration::Instance();
        configuration.setProperty(QStringLiteral("StoryWidth"), QStringLiteral("600"));
        configuration.setProperty(QStringLiteral("StoryHeight"), QStringLiteral("600"));
        configuration.setProperty(QStringLiteral("Link"), QStringLiteral("true"));
        configuration.setProperty(QStringLiteral("Quality"), QStringLiteral("Low"));
        ComponentDefaults::Instance().load(ComponentDefaults::DEFAULT_URL);
    }

    // The cast is unchecked, so it is valid only while the clock installed by setUpManagers is the
    // current one.
    static VirtualClock &clock() { return static_cast<VirtualClock &>(Clock::instance()); }

    static std::shared_ptr<Rectangle> box(const QString &id, double left, double top, double width = 20,
                                          double height = 20)
    {
        auto made = std::make_shared<Rectangle>();
        made->create();
        made->setId(id);
        made->setProperty(QStringLiteral("left"), left);
        made->setProperty(QStringLiteral("top"), top);
        made->setProperty(QStringLiteral("width"), width);
        made->setProperty(QStringLiteral("height"), height);
        return made;
    }

    // Frames 1..n, each Canvas holding the ids given; frame i (0-based) has
    // each component moved by 10 * i in x and 5 * i in y.
    void build(int frames = 3, const QStringList &ids = {"a", "b", "c"})
    {
        // Each call replaces all four members, so pointers taken from an earlier build still refer
        // to the earlier objects.
        story = std::make_shared<Story>();
        story->create(frames);
        for (int f = 0; f < frames; ++f) {
            auto canvas = canvasOf(f);
            // Every frame gets Rectangle objects of its own and shares only the ids. Component "b"
            // (i = 1) in frame 2 stands at left 50 + 20 = 70 and top 40 + 10 = 50.
            for (int i = 0; i < ids.size(); ++i)
                canvas->addChildComponent(box(ids[i], 50.0 * i + 10 * f, 40.0 * i + 5 * f));
        }
        player = std::make_shared<FakePlayer>();
        view = std::make_shared<FakeEditorView>();
        editor = std::make_shared<EditorController>(story, player);
        // The factory captures this local copy rather than the fixture itself, so it keeps the
        // view alive and hands the editor the same object that the test reads through the view
        // member.
        auto shownView = view;
        editor->setViewFactory([shownView](EditorController &) { return shownView; });
        // Editing starts only after the factory is set, so that the recording view is the one
        // available to the editor.
        editor->edit();
    }

    std::shared_ptr<Group> canvasOf(int frame) const
    {
        return TreePath::findGroup({"Shell", "Base", "Canvas"}, *story->frames()[size_t(frame)]);
    }
    std::shared_ptr<Component> find(int frame, const QStringList &path) const
    {
        // The fixed groups are put in front, so {"a"} is looked up as Shell, Base, Canvas, a.
        QStringList full{"Shell", "Base", "Canvas"};
        full += path;
        return TreePath::find(full, *story->frames()[size_t(frame)]);
    }
    QStringList childIds(int frame, const QStringList &path = {}) const
    {
        // An empty path lists the Canvas itself. A path that leads to nothing, or to a component
        // that is not a group, gives an empty list, just as a group without children does.
        auto group = path.isEmpty() ? canvasOf(frame) : std::dynamic_pointer_cast<Group>(find(frame, path));
        QStringList ids;
        if (group)
            for (const auto &child : group->getChildComponents())
                ids << child->id();
        return ids;
    }
    double number(int frame, const QStringList &path, const QString &name) const
    {
        auto component = find(frame, path);
        // NaN marks a missing component and equals nothing, itself included, so a comparison with
        // an expected number fails instead of passing by chance.
        return component ? component->getProperty(name).toNumber() : qQNaN();
    }
    // Gives one JSON text per frame in story order, so comparing lists taken before and after an
    // action shows which frames it changed.
    QStringList storedForms() const
    {
        QStringList forms;
        for (const auto &frame : story->frames())
            forms << frame->serialize(QStringLiteral("json"));
        return forms;
    }
};

} // namespace kestro
