#pragma once

#include "KestFixture.h"
#include "StageEditorView.h"

#include "drawinglib/players/ComponentPlayer.h"
#include "platform/display/Stage.h"
#include "platform/input/TouchInputMode.h"

namespace kestro {

// A kest shown through the real player on a stage, with the overlay-handling
// view, so that tools and overlays are driven by fed pointer sequences. The
// page stands at the stage's origin at scale 1: stage units are page units.
class StageKest {
public:
    std::shared_ptr<Story> story;
    std::shared_ptr<ComponentPlayer> player;
    std::shared_ptr<StageEditorView> view;
    std::shared_ptr<EditorController> editor;
    std::shared_ptr<Stage> stage;

    // children(frame) gives each frame's Canvas children.
    template<typename Fill>
    void build(int frames, Fill children)
    {
        TouchInputMode::reset();
        story = std::make_shared<Story>();
        story->create(frames);
        for (int f = 0; f < frames; ++f) {
            auto shell = story->frames()[size_t(f)]->components().front();
            // The view gives the Shell the host's size (it clips to it).
            shell->getProperties().set(QStringLiteral("width"), 800);
            shell->getProperties().set(QStringLiteral("height"), 800);
            // and places the page; here it stands at the stage's origin.
            auto base = std::static_pointer_cast<Group>(shell)->getChildComponentAtIndex(0);
            base->getProperties().set(QStringLiteral("left"), 0);
            base->getProperties().set(QStringLiteral("top"), 0);
            auto canvas = canvasOf(f);
            for (const auto &child : children(f))
                canvas->addChildComponent(child);
        }
        player = std::make_shared<ComponentPlayer>(story);
        view = std::make_shared<StageEditorView>();
        editor = std::make_shared<EditorController>(story, player);
        view->controller = editor;
        auto shown = view;
        editor->setViewFactory([shown](EditorController &) { return shown; });
        stage = std::make_shared<Stage>();
        stage->setStageSize(800, 800);
        stage->addChild(player->canvas());
        stage->addChild(view->gestures);
        editor->edit();
        editor->editGroup(editor->canvasGroup());
    }

    std::shared_ptr<Group> canvasOf(int frame) const
    {
        return TreePath::findGroup({"Shell", "Base", "Canvas"}, *story->frames()[size_t(frame)]);
    }
    std::shared_ptr<Component> find(int frame, const QStringList &path) const
    {
        QStringList full{"Shell", "Base", "Canvas"};
        full += path;
        return TreePath::find(full, *story->frames()[size_t(frame)]);
    }

    static void setUpManagers()
    {
        KestFixture::setUpManagers();
        Configuration &configuration = Configuration::Instance();
        configuration.setProperty(QStringLiteral("MovementDelayRange"), QStringLiteral("1"));
        configuration.setProperty(QStringLiteral("HighlightColor"), QStringLiteral("0x12af31"));
        configuration.setProperty(QStringLiteral("ThemeColor"), QStringLiteral("0x12af31"));
        configuration.setProperty(QStringLiteral("SelectBorderSize"), QStringLiteral("8"));
        configuration.setProperty(QStringLiteral("PlaySpeed"), QStringLiteral("70"));
    }

    // A group of w x h at (left, top) holding one rectangle of its size.
    static std::shared_ptr<Group> boxGroup(const QString &id, double left, double top, double w = 100,
                                           double h = 100)
    {
        auto group = std::make_shared<Group>();
        group->create();
        group->setId(id);
        for (const auto &[name, value] : {std::pair{"left", left}, std::pair{"top", top}, std::pair{"width", w},
                                          std::pair{"height", h}})
            group->getProperties().set(QString::fromLatin1(name), value);
        group->addChildComponent(KestFixture::box(id + QStringLiteral("r"), 0, 0, w, h));
        return group;
    }

    // The zoom of the editor: the view's scale and the player canvas's.
    void zoom(double scale)
    {
        editor->setCurrentScale(scale);
        player->canvas()->setScale(scale);
    }

    void press(QPointF at, int id = 0) { stage->handlePointer(Stage::Pointer::Press, id, at); }
    void move(QPointF at, int id = 0) { stage->handlePointer(Stage::Pointer::Move, id, at); }
    void release(QPointF at, int id = 0) { stage->handlePointer(Stage::Pointer::Release, id, at); }
    void leave(QPointF at, int id = 0) { stage->handlePointer(Stage::Pointer::Leave, id, at); }
    void drag(const std::vector<QPointF> &path)
    {
        press(path.front());
        for (size_t i = 1; i < path.size(); ++i)
            move(path[i]);
        release(path.back());
    }
};

} // namespace kestro
