#pragma once

#include "drawinglib/views/CanvasFixture.h"

#include "application/controllers/KestroEditorController.h"
#include "application/views/KestroEditorView.h"
#include "application/views/bars/ContextAppBar.h"
#include "application/views/bars/EditAppBar.h"
#include "application/views/bars/FramesAppBar.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/application/views/forms/HelperTipForm.h"
#include "applib/managers/Tips.h"
#include "drawinglib/application/views/forms/SelectView.h"
#include "drawinglib/events/EditorEvent.h"
#include "drawinglib/tools/Tool.h"
#include "platform/storage/StorageDirectory.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace kestro {

// The app's editor screen as the main controller opens it: the app's editor
// controller on a kest of three frames (the canvas fixture's), with the real
// engine, player and canvas, its tip store in a folder of its own, on the
// virtual clock, input through the stage.
struct EditorScreenFixture {
    CanvasFixture c;
    std::unique_ptr<QTemporaryDir> dir;
    std::shared_ptr<KestroEditorController> editor;
    int cancels = 0;

    void setUp(double width = 750, double height = 1314)
    {
        c.setUp(width, height);
        dir = std::make_unique<QTemporaryDir>();
        StorageDirectory::instance().setRoot(dir->path());
    }
    void looksLike(const QString &screenshot, const QString &reference)
    {
        compareScreen(c.f, screenshot, reference, QStringLiteral("application/data/"));
    }
    void tearDown()
    {
        editor.reset();
        c.tearDown();
        dir.reset();
        cancels = 0;
    }

    // Opens a kest already on the server (no tutorial or tip unless the marks say so).
    void open(int frames = 3, const QString &id = QStringLiteral("7"), const QString &parentID = QString())
    {
        c.story = std::make_shared<Story>();
        c.story->create(frames);
        if (!id.isEmpty())
            c.story->setId(id);
        if (!parentID.isEmpty())
            c.story->setParentID(parentID);
        for (int i = 0; i < frames; ++i)
            CanvasFixture::fillFrame(c.canvasOf(i), i);
        c.player = std::make_shared<ComponentPlayer>(c.story);
        editor = std::make_shared<KestroEditorController>(c.story, c.player);
        c.editor = editor;
        editor->registerView(c.main);
        editor->addEventListener(EditorEvent::CANCEL, [this](Event &) { ++cancels; });
        editor->edit();
        c.view = std::dynamic_pointer_cast<EditorView>(editor->editorView());
        QVERIFY(screen());
    }
    void openSettled(int frames = 3, const QString &id = QStringLiteral("7"))
    {
        open(frames, id);
        c.f.clock->advance(CanvasFixture::SETTLE_MS);
    }
    // What the main controller does on "EditorCancel" and "EditorPublish".
    void close()
    {
        if (editor)
            editor->dispose();
    }

    KestroEditorView *screen() const { return dynamic_cast<KestroEditorView *>(c.view.get()); }
    EditAppBar *bar() const { return screen() ? screen()->editAppBar().get() : nullptr; }
    AppButton *button(const QString &name) const { return bar() ? bar()->findButtonByName(name) : nullptr; }
    QStringList selectedButtons() const
    {
        QStringList names;
        for (const auto &b : bar()->buttonGroup())
            if (b->selected())
                names << b->name();
        return names;
    }
    QString toolName() const { return editor->currentTool() ? editor->currentTool()->name() : QString(); }

    // The tips shown on a view, bottom to top.
    static std::vector<std::shared_ptr<HelperTipForm>> tipsOn(const View &view)
    {
        std::vector<std::shared_ptr<HelperTipForm>> tips;
        for (const auto &child : view.children())
            if (auto tip = std::dynamic_pointer_cast<HelperTipForm>(child))
                tips.push_back(tip);
        return tips;
    }
    static QPointF centreOf(const DisplayObject &object)
    {
        return object.getBounds(object.stage()).center();
    }
    void tapButton(const QString &name)
    {
        AppButton *b = button(name);
        QVERIFY2(b, qPrintable(name));
        c.f.tap(centreOf(*b));
    }
    // Taps the chooser's entry once it has faded in; the chooser then fades away.
    void choose(const std::shared_ptr<SelectView> &chooser, const QString &id)
    {
        QVERIFY(chooser);
        c.f.clock->advance(50);
        AppButton *entry = chooser->findButton(id);
        QVERIFY2(entry, qPrintable(id));
        c.f.tap(centreOf(*entry));
        c.f.clock->advance(100);
    }
};

} // namespace kestro
