#pragma once

#include "ScreenReference.h"

#include "applib/ui/UiFixture.h"

#include "applib/application/views/lists/ScrollContainer.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "drawinglib/application/controllers/EditorController.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/application/views/EditorView.h"
#include "drawinglib/commands/TreePath.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/components/Overlay.h"
#include "drawinglib/components/Rectangle.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "drawinglib/players/ComponentPlayer.h"
#include "platform/input/GestureEvent.h"
#include "platform/input/TouchInputMode.h"
#include "platform/stage/DisplayHostedStage.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace kestro {

// The editor's canvas on the app's screen at a size the test sets (the
// design size unless told), over a main view, with the real engine and
// player on a kest of three frames that differ. Its Canvas holds the group A
// (holding the groups G and G2) and the group B; every group holds one
// filled rectangle. Input goes through the stage; gestures as the stage host
// sends them.
struct CanvasFixture {
    UiFixture f;
    std::shared_ptr<DisplayHostedStage> hosted;
    std::shared_ptr<View> main;
    std::shared_ptr<Story> story;
    std::shared_ptr<ComponentPlayer> player;
    std::shared_ptr<EditorController> editor;
    std::shared_ptr<EditorView> view;

    // Waits out the start-up, the zoom's centring and mask, and the fade-in.
    static constexpr int SETTLE_MS = 400;

    void setUp(double width = 750, double height = 1314)
    {
        TouchInputMode::reset();
        f.setUp(width, height);
        Configuration &config = Configuration::Instance();
        config.setProperty(QStringLiteral("StoryWidth"), QStringLiteral("600"));
        config.setProperty(QStringLiteral("StoryHeight"), QStringLiteral("600"));
        ComponentDefaults::Instance().load(ComponentDefaults::DEFAULT_URL);
        hosted = std::make_shared<DisplayHostedStage>(f.stage);
        main = std::make_shared<View>(f.app.get());
        main->setViewSize(width, height);
        f.root->addChild(main);
    }

    void tearDown()
    {
        if (editor)
            editor->dispose();
        view.reset();
        editor.reset();
        player.reset();
        story.reset();
        main.reset();
        hosted.reset();
        f.tearDown();
        TouchInputMode::reset();
    }

    static std::shared_ptr<Rectangle> box(const QString &id, double l, double t, double w, double h, quint32 fill)
    {
        auto made = std::make_shared<Rectangle>();
        made->create();
        made->setId(id);
        for (const auto &[name, value] : {std::pair{"left", l}, std::pair{"top", t}, std::pair{"width", w},
                                          std::pair{"height", h}})
            made->setProperty(QString::fromLatin1(name), value);
        made->setProperty(QStringLiteral("backgroundColor"), double(fill));
        made->setProperty(QStringLiteral("backgroundAlpha"), 1);
        made->setProperty(QStringLiteral("thickness"), 2);
        return made;
    }
    // A group (or a kind of group) holding one rectangle of its size.
    template <typename Kind = Group>
    static std::shared_ptr<Kind> group(const QString &id, double l, double t, double w, double h, quint32 fill)
    {
        auto made = std::make_shared<Kind>();
        made->create();
        made->setId(id);
        for (const auto &[name, value] : {std::pair{"left", l}, std::pair{"top", t}, std::pair{"width", w},
                                          std::pair{"height", h}, std::pair{"angle", 0.0}})
            made->getProperties().set(QString::fromLatin1(name), value);
        made->addChildComponent(box(id + QStringLiteral("r"), 0, 0, w, h, fill));
        return made;
    }

    // Frame f (0-based) moves A by (10 f, 5 f), G by (5 f, 0) and B by (-10 f, 8 f).
    static void fillFrame(const std::shared_ptr<Group> &canvas, int f)
    {
        auto a = group(QStringLiteral("A"), 40 + 10 * f, 60 + 5 * f, 300, 240, 0xF4E3B0);
        a->addChildComponent(group(QStringLiteral("G"), 20 + 5 * f, 30, 120, 90, 0xE0523A));
        a->addChildComponent(group(QStringLiteral("G2"), 160, 120, 110, 100, 0x3A7BE0));
        canvas->addChildComponent(a);
        canvas->addChildComponent(group(QStringLiteral("B"), 380 - 10 * f, 330 + 8 * f, 160, 200, 0x48B25A));
    }

    using Fill = std::function<void(const std::shared_ptr<Group> &canvas, int frame)>;

    // Opens the kest as the app does: the editor puts its canvas (an
    // EditorView, or a screen built on it) over the main view.
    template <typename ViewType = EditorView>
    void open(int frames = 3, const Fill &fill = &CanvasFixture::fillFrame)
    {
        story = std::make_shared<Story>();
        story->create(frames);
        for (int i = 0; i < frames; ++i)
            fill(canvasOf(i), i);
        player = std::make_shared<ComponentPlayer>(story);
        editor = std::make_shared<EditorController>(story, player);
        EditorView::installOn<ViewType>(*editor);
        editor->registerView(main);
        editor->edit();
        view = std::dynamic_pointer_cast<EditorView>(editor->editorView());
        QVERIFY(view);
    }
    void openSettled(int frames = 3, const Fill &fill = &CanvasFixture::fillFrame)
    {
        open(frames, fill);
        f.clock->advance(SETTLE_MS);
    }

    std::shared_ptr<Group> canvasOf(int frame) const
    {
        return TreePath::findGroup({"Shell", "Base", "Canvas"}, *story->frames()[size_t(frame)]);
    }
    // A component of the shown frame by its ids below the Canvas.
    std::shared_ptr<Component> find(const QStringList &ids) const { return find(editor->frameNumber(), ids); }
    std::shared_ptr<Component> find(int frame, const QStringList &ids) const
    {
        return TreePath::find(QStringList{"Shell", "Base", "Canvas"} + ids, *story->frames()[size_t(frame)]);
    }
    std::shared_ptr<Group> groupAt(const QStringList &ids) const { return std::dynamic_pointer_cast<Group>(find(ids)); }

    // Enters the groups from the Canvas down, as a double tap on each would,
    // each more than 250 ms after the last.
    void enter(const QStringList &ids)
    {
        QStringList at;
        for (const QString &id : ids) {
            at << id;
            editor->editGroup(groupAt(at));
            f.clock->advance(SETTLE_MS);
        }
    }

    // Stage points of a component's box (fractions of its width and height).
    QPointF onStage(const std::shared_ptr<Component> &component, double fx = 0.5, double fy = 0.5) const
    {
        auto shown = component->displayObject();
        return shown->localToGlobal(QPointF(component->width() * fx, component->height() * fy));
    }
    void pinch(QPointF at, double scale)
    {
        GestureEvent zoom(QString::fromLatin1(GestureEvent::GESTURE_ZOOM), GestureEvent::Phase::All, at);
        zoom.scaleX = zoom.scaleY = scale;
        hosted->gesture(zoom);
    }
    void doubleTap(QPointF at)
    {
        f.tap(at);
        f.clock->advance(100);
        f.tap(at);
    }

    double scale() const { return editor->currentScale(); }
    double hScroll() const { return view->horizontalScrollPosition(); }
    double vScroll() const { return view->verticalScrollPosition(); }

    // Log lines since the mark that the canvas's render modes write.
    QStringList renderLog(size_t from) const
    {
        QStringList lines;
        const auto &entries = Logger::Instance().entries();
        for (size_t i = from; i < entries.size(); ++i)
            if (entries[i].message.startsWith(QLatin1String("rendering ")) &&
                !entries[i].message.startsWith(QLatin1String("rendering: ")))
                lines << entries[i].message;
        return lines;
    }
    static size_t logMark() { return Logger::Instance().entries().size(); }

    void looksLike(const QString &screenshot, const QString &reference) { compareScreen(f, screenshot, reference); }
};

} // namespace kestro
