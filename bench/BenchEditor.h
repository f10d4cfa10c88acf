/*
 * Builds an editor in two stages so that a caller can prepare its content between them.
 * Construction sets up the screen, the settings, the main view and the blank frames; open() then
 * fills each frame's canvas, connects player and editor to the shared story, and starts editing.
 * Until open() has run, player, editor and view are null, though canvas() already works.
 */
#pragma once

#include "BenchScreen.h"
#include "drawinglib/application/controllers/EditorController.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/application/views/EditorView.h"
#include "drawinglib/commands/TreePath.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "drawinglib/players/ComponentPlayer.h"
#include "platform/input/TouchInputMode.h"

#include <functional>
#include <memory>

namespace kestro {

// The editor's canvas (an EditorView or a screen built on it) at the design
// size on the real engine and player, over a main view, with a kest of one
// frame (or as many as told) whose Canvas the caller fills in each frame;
// opened and settled by open().
struct BenchEditor : BenchScreen {
    static constexpr int W = 750;
    static constexpr int H = 1314;

    std::shared_ptr<View> main;
    std::shared_ptr<Story> story = std::make_shared<Story>();
    std::shared_ptr<ComponentPlayer> player;
    std::shared_ptr<EditorController> editor;
    std::shared_ptr<EditorView> view;

    explicit BenchEditor(const char *appName, int frames = 1)
        : BenchScreen(appName, W, H, [] {
              // Runs inside the base constructor, before this struct's own members exist, so it
              // may use only statics such as W, H and sizeAppScreen.
              sizeAppScreen(W, H);
              Configuration::Instance().setProperty(QStringLiteral("StoryWidth"), QStringLiteral("600"));
              Configuration::Instance().setProperty(QStringLiteral("StoryHeight"), QStringLiteral("600"));
          })
    {
        TouchInputMode::reset();
        ComponentDefaults::Instance().load(ComponentDefaults::DEFAULT_URL);
        main = std::make_shared<View>(controller.get());
        main->setViewSize(W, H);
        root->addChild(main);
        story->create(frames);
    }
    ~BenchEditor()
    {
        // Null if open() was never called. Disposal comes first, while the stage and managers
        // still exist, because the base destructor tears those down afterwards.
        if (editor)
            editor->dispose();
        view.reset();
        editor.reset();
    }

    template <typename ViewType = EditorView>
    void open(const std::function<void(const std::shared_ptr<Group> &canvas)> &fill, int settleMs)
    {
        // Holding fill by reference is sound because the other overload finishes calling it before
        // returning.
        open<ViewType>([&fill](const std::shared_ptr<Group> &canvas, int) { fill(canvas); }, settleMs);
    }
    template <typename ViewType = EditorView>
    void open(const std::function<void(const std::shared_ptr<Group> &canvas, int frame)> &fill, int settleMs)
    {
        for (int f = 0; f < story->numFrames(); ++f)
            fill(canvasOf(f), f);
        player = std::make_shared<ComponentPlayer>(story);
        editor = std::make_shared<EditorController>(story, player);
        EditorView::installOn<ViewType>(*editor);
        editor->registerView(main);
        editor->edit();
        view = std::dynamic_pointer_cast<EditorView>(editor->editorView());
        // Moves virtual time, so settling 400 ms involves no real wait of that length.
        clock->advance(settleMs);
        paint(true);
    }

    std::shared_ptr<Group> canvas() const { return canvasOf(0); }
    std::shared_ptr<Group> canvasOf(int frame) const
    {
        // The index is not checked here: frame must lie from 0 to numFrames() - 1.
        return TreePath::findGroup({"Shell", "Base", "Canvas"}, *story->frames()[size_t(frame)]);
    }
};

} // namespace kestro
