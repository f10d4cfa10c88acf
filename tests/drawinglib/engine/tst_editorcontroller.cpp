#include "KestFixture.h"

#include "drawinglib/commands/ComponentCommand.h"
#include "drawinglib/commands/PropertyCommand.h"
#include "drawinglib/events/EditorEvent.h"
#include "drawinglib/tools/Tool.h"

#include <QtTest>

using namespace kestro;

namespace {

// A command that only writes its name into a shared log.
class LogCommand : public CommandBase {
public:
    // The list is held by reference and must outlive every call of the command.
    LogCommand(QString name, QStringList &log) : _name(std::move(name)), _log(log) {}
    void execute() override { _log << _name; }
    // The tilde marks an undo: running and undoing "a" logs a, ~a.
    void undo() override { _log << QLatin1Char('~') + _name; }

private:
    QString _name;
    QStringList &_log;
};

// A tool that logs its calls; its activation can run a hook (the text tool
// sets another tool from inside its activation).
class LogTool : public Tool {
public:
    LogTool(std::weak_ptr<EditorController> controller, QString name, QStringList &log)
        : Tool(std::move(controller), std::move(name)), _log(log)
    {
    }
    std::function<void()> onActivate;
    // The call is logged before the base activation, and the hook runs last, when the tool is
    // already active. A tool set by the hook therefore replaces one that is fully activated.
    bool activate() override
    {
        _log << _name + QStringLiteral(".activate");
        const bool changed = Tool::activate();
        if (onActivate) {
            // Moved into a local first, so the function being run does not live in a member of the
            // tool it may cause to be replaced.
            auto hook = std::move(onActivate);
            hook();
        }
        return changed;
    }
    bool deactivate() override
    {
        _log << _name + QStringLiteral(".deactivate");
        return Tool::deactivate();
    }
    void selectSubTool(const QString &name) override { _log << _name + QStringLiteral(".sub:") + name; }

private:
    QStringList &_log;
};

} // namespace

// Frame numbers passed to the editor count from 0, while positions of frames, and "Frame 3" in the
// remarks, count from 1.
class TestEditorController : public QObject {
    Q_OBJECT

private:
    KestFixture kest;
    QStringList log;
    QStringList events;

    // Turns each event into text: the type, then the component's id and the tool's name if there
    // are any, as in "EditorToolSelect:SelectorTool". A check for a bare type thus matches only an
    // event that carried neither.
    void listen()
    {
        for (const QString &type : {EditorEvent::UNDO, EditorEvent::REDO, EditorEvent::COMPONENT_SELECT,
                                    EditorEvent::TOOL_SELECT, EditorEvent::FRAME_CHANGED, EditorEvent::GROUP_EDITED})
            kest.editor->addEventListener(type, [this](Event &event) {
                // The cast is unchecked, so only types that are sent as an EditorEvent belong in
                // the list above.
                auto &editorEvent = static_cast<EditorEvent &>(event);
                QString text = event.type();
                if (editorEvent.component)
                    text += QLatin1Char(':') + editorEvent.component->id();
                if (!editorEvent.toolName.isEmpty())
                    text += QLatin1Char(':') + editorEvent.toolName;
                events << text;
            });
    }
    // Stamps the command with the frame and group being edited at this moment, so a test must
    // switch frames before it calls this. The automatic flag matters for how undo chains entries.
    CommandPtr logged(const QString &name, bool autoFlag = false)
    {
        auto command = std::make_shared<LogCommand>(name, log);
        command->setAuto(autoFlag);
        command->setCurrentFrame(kest.editor->currentFrame());
        command->setCurrentGroup(kest.editor->currentGroup());
        return command;
    }
    std::shared_ptr<LogTool> tool(const QString &name)
    {
        return std::make_shared<LogTool>(kest.editor, name, log);
    }

private Q_SLOTS:
    void init()
    {
        KestFixture::setUpManagers();
        kest.build();
        log.clear();
        events.clear();
        // Comes after the build because the listeners belong to the new editor, and after the
        // clearing so that the log holds only what the test itself causes.
        listen();
    }
    void cleanup()
    {
        kest = KestFixture();
        Manager::destroyAll();
    }

    void editingBeginsOnTheFirstFramesCanvas()
    {
        QCOMPARE(kest.player->frames.size(), size_t(3));
        QCOMPARE(kest.editor->frameNumber(), 0);
        QCOMPARE(kest.editor->currentGroup(), kest.canvasOf(0));
        QVERIFY(kest.view->calls.contains("begin"));
        // The property matches the number of frames.
        QCOMPARE(Configuration::Instance().getProperty("LinkTo").toNumber(), 3.0);
        QCOMPARE(kest.editor->editorQuality(), QStringLiteral("Low"));
    }

    void commandsRunInOrderAndUndoBackwards()
    {
        // Commands given in one call form one history entry, so a single undo takes back all
        // three, last first, and a single redo runs them in their first order.
        kest.editor->addCommand({logged("a"), logged("b"), logged("c")});
        QCOMPARE(kest.editor->executionStack().size(), size_t(1));
        kest.editor->undo();
        kest.editor->redo();
        QCOMPARE(log, QStringList({"a", "b", "c", "~c", "~b", "~a", "a", "b", "c"}));
        QVERIFY(events.contains(EditorEvent::UNDO));
        QVERIFY(events.contains(EditorEvent::REDO));
    }

    // Each row starts from one entry on each stack. Recording adds one to the undo stack (1
    // becomes 2), and clearing empties the redo stack (1 becomes 0); the two flags act
    // independently.
    void recordingAndClearing_data()
    {
        QTest::addColumn<bool>("record");
        QTest::addColumn<bool>("clearRedo");
        QTest::addColumn<int>("undoSize");
        QTest::addColumn<int>("redoSize");
        QTest::newRow("normal edit") << true << true << 2 << 0;
        QTest::newRow("without a trace") << false << false << 1 << 1;
        QTest::newRow("running preview") << false << true << 1 << 0;
        QTest::newRow("recorded, redo kept") << true << false << 2 << 1;
    }
    void recordingAndClearing()
    {
        QFETCH(bool, record);
        QFETCH(bool, clearRedo);
        QFETCH(int, undoSize);
        QFETCH(int, redoSize);
        kest.editor->addCommand(logged("x"));
        kest.editor->addCommand(logged("y"));
        // Moves y to the redo stack, which leaves x alone on the execution stack.
        kest.editor->undo(false);
        const int updates = kest.view->historyUpdates;
        kest.editor->addCommand(logged("z"), record, clearRedo);
        QCOMPARE(int(kest.editor->executionStack().size()), undoSize);
        QCOMPARE(int(kest.editor->redoStack().size()), redoSize);
        // The command runs whatever the flags say; they govern only the stacks. The view is told
        // once per call, even when nothing was recorded.
        QCOMPARE(log.last(), QStringLiteral("z"));
        QCOMPARE(kest.view->historyUpdates, updates + 1);
    }

    void emptyEntryIsTakenOffAndNothingElse()
    {
        kest.editor->addCommand(logged("a"));
        // An empty list still takes a place in the history. Undo removes it without an event or a
        // redo entry, and does not go on to the entry for "a" below it.
        kest.editor->addCommand(std::vector<CommandPtr>{});
        QCOMPARE(kest.editor->executionStack().size(), size_t(2));
        events.clear();
        kest.editor->undo();
        QCOMPARE(kest.editor->executionStack().size(), size_t(1));
        QVERIFY(kest.editor->redoStack().empty());
        QVERIFY(events.isEmpty());
        QCOMPARE(log, QStringList({"a"}));
    }

    void autoChainsEntries()
    {
        kest.editor->addCommand(logged("A"));
        kest.editor->addCommand(logged("B", true));
        kest.editor->addCommand(logged("C"));
        log.clear();
        // Undoing C carries on into B because B is automatic, and stops before A, which is not.
        kest.editor->undo();
        QCOMPARE(log, QStringList({"~C", "~B"}));
        QCOMPARE(kest.editor->executionStack().size(), size_t(1));
        log.clear();
        // Redo does not chain in the same way: B comes back alone, and C needs a second call.
        kest.editor->redo();
        QCOMPARE(log, QStringList({"B"}));
        kest.editor->redo();
        QCOMPARE(log, QStringList({"B", "C"}));
    }

    // Even with nothing to undo, the call leaves the editor on the canvas with the selector tool.
    // Only the event is left out.
    void undoWithEmptyHistoryGoesToTheCanvas()
    {
        kest.editor->undo();
        QCOMPARE(kest.editor->currentGroup(), kest.canvasOf(0));
        QCOMPARE(kest.editor->currentTool()->name(), Tool::SELECTOR_TOOL);
        QVERIFY(!events.contains(EditorEvent::UNDO));
    }

    void undoReturnsToTheEntrysFrame()
    {
        kest.editor->editFrameNumber(2);
        auto a = kest.find(2, {"a"});
        kest.editor->addCommand(kest.editor->propertyCommand(a, "left", 99, a->getProperty("left")));
        kest.editor->addCommand(logged("later"));
        // Puts "later" on the redo stack, so that the check at the end has something to see
        // vanish.
        kest.editor->undo(false);
        QCOMPARE(kest.editor->redoStack().size(), size_t(1));
        kest.editor->editFrameNumber(0);
        events.clear();
        // Made while frame 0 is edited: the editor first goes to frame 2, then gives a its 20 back
        // in place of 99. The redo stack ends empty, so neither this entry nor "later" can be
        // redone.
        kest.editor->undo();
        QCOMPARE(kest.editor->frameNumber(), 2);
        QCOMPARE(kest.number(2, {"a"}, "left"), 20.0);
        QCOMPARE(kest.editor->currentGroup(), kest.canvasOf(2));
        QVERIFY(kest.editor->redoStack().empty());
        QCOMPARE(events.count(EditorEvent::UNDO), 1);
    }

    void undoOfAnotherGroupsEntryShrinksAndEditsTheCanvas()
    {
        auto a = kest.find(0, {"a"});
        auto b = kest.find(0, {"b"});
        auto group = kest.editor->createGroup({a, b});
        kest.editor->editGroup(kest.editor->currentGroup()); // Canvas, to make the entry's context the Canvas
        auto c = kest.find(0, {"c"});
        kest.editor->addCommand(kest.editor->propertyCommand(c, "top", 300, c->getProperty("top")));
        // Editing a group spreads it to the page width of 600. The last entry was made on the
        // canvas, so undoing it from here means leaving the group, which must shrink it again.
        kest.editor->editGroup(std::dynamic_pointer_cast<Group>(kest.find(0, {group->id()})));
        QCOMPARE(kest.number(0, {group->id()}, "width"), 600.0);
        kest.editor->undo();
        QCOMPARE(kest.editor->currentGroup(), kest.canvasOf(0));
        QCOMPARE(kest.editor->currentTool()->name(), Tool::SELECTOR_TOOL);
        QVERIFY(kest.number(0, {group->id()}, "width") < 600);
        QCOMPARE(kest.number(0, {"c"}, "top"), 80.0);
    }

    // Asking for the frame already being edited is no change: no event is sent, and the selected
    // object stays the same one.
    void editingTheSameFrameKeepsTheSelection()
    {
        kest.editor->select(kest.find(0, {"b"}));
        events.clear();
        kest.editor->editFrame(kest.story->frames()[0]);
        QVERIFY(!events.contains(EditorEvent::FRAME_CHANGED));
        QCOMPARE(kest.editor->selected().size(), size_t(1));
        QCOMPARE(kest.editor->selected().front(), kest.find(0, {"b"}));
    }

    // The selection is carried over by id: afterwards it holds the next frame's own b, not the
    // object selected before.
    void switchingFramesFindsTheSameSelectionThere()
    {
        kest.editor->select(kest.find(0, {"b"}));
        kest.editor->editFrameNumber(1);
        QCOMPARE(kest.editor->frameNumber(), 1);
        QVERIFY(events.contains(EditorEvent::FRAME_CHANGED));
        QCOMPARE(kest.editor->selected().size(), size_t(1));
        QCOMPARE(kest.editor->selected().front(), kest.find(1, {"b"}));
        QCOMPARE(kest.editor->currentGroup(), kest.canvasOf(1));
    }

    void switchingToAFrameWithoutTheEditedGroupEditsItsCanvas()
    {
        // The new group appears in the later frames as well, which is why it can be taken out of
        // the last one here.
        auto group = kest.editor->createGroup({kest.find(0, {"a"})});
        // Frame 3 loses the group again.
        kest.canvasOf(2)->removeChildComponent(kest.find(2, {group->id()}));
        kest.editor->editGroup(group);
        // The spreading reaches the later frame that still has the group, so leaving the group has
        // to undo it in more than one frame.
        QCOMPARE(kest.number(1, {group->id()}, "width"), 600.0);
        events.clear();
        kest.editor->editFrameNumber(2);
        // Matches an event without a component, since one with a component would carry its id in
        // the text.
        QVERIFY(events.contains(EditorEvent::COMPONENT_SELECT));
        QCOMPARE(kest.editor->currentGroup(), kest.canvasOf(2));
        // Shrunk again in the frames it was left in.
        QVERIFY(kest.number(0, {group->id()}, "width") < 600);
        QVERIFY(kest.number(1, {group->id()}, "width") < 600);
        QVERIFY(kest.editor->isDirty());
    }

    void addingAFrame()
    {
        kest.editor->editFrameNumber(1);
        kest.editor->addCommand(logged("x"));
        kest.editor->addCommand(logged("y"));
        // Leaves one entry on each stack, so that the emptying of both can be seen below.
        kest.editor->undo(false);
        auto second = kest.story->frames()[1];
        kest.editor->addFrame();
        QCOMPARE(kest.story->numFrames(), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(kest.story->frames()[size_t(i)]->position(), i + 1);
        auto added = kest.story->frames()[2];
        // The new frame follows the edited one and is an equal but separate object. The editor
        // stays where it was, on index 1.
        QCOMPARE(added->serialize("json"), second->serialize("json"));
        QVERIFY(added != second);
        QCOMPARE(kest.player->frames[2], added);
        QCOMPARE(kest.editor->frameNumber(), 1);
        QCOMPARE(kest.view->tips, QStringList({"Frame added/500"}));
        // The history no longer fits the frames; the change still counts as unsaved.
        QVERIFY(kest.editor->executionStack().empty());
        QVERIFY(kest.editor->redoStack().empty());
        QVERIFY(kest.editor->isDirty());
    }

    // Covers both directions: removing the last frame moves the editor to the one before, while
    // removing the first brings the next one to its place, with its position renumbered from 2 to
    // 1.
    void removingFrames()
    {
        kest.editor->editFrameNumber(2);
        kest.editor->removeFrame();
        QCOMPARE(kest.story->numFrames(), 2);
        QCOMPARE(kest.player->calls.last(), QStringLiteral("renderFrame:1"));
        QCOMPARE(kest.editor->frameNumber(), 1);
        QCOMPARE(kest.view->tips, QStringList({"Frame removed/750"}));
        QVERIFY(kest.editor->isDirty());
        kest.editor->editFrameNumber(0);
        auto second = kest.story->frames()[1];
        kest.editor->removeFrame();
        QCOMPARE(kest.story->numFrames(), 1);
        QCOMPARE(kest.story->frames()[0], second);
        QCOMPARE(second->position(), 1);
        QCOMPARE(kest.editor->currentFrame(), second);
        // The only frame left cannot be removed, and no third tip is shown for the attempt.
        kest.editor->removeFrame();
        QCOMPARE(kest.story->numFrames(), 1);
        QCOMPARE(kest.view->tips.size(), 2);
    }

    void frameTimersEndWithTheController()
    {
        kest.editor->addFrame();
        kest.editor->dispose();
        kest.editor.reset();
        // Lets any timer started by the added frame come due after the controller is gone. No
        // value is compared; the test passes if this call returns normally.
        KestFixture::clock().advance(200);
        QVERIFY(true);
    }

    void playFromTheLastFrameStartsAtTheFirst()
    {
        kest.editor->editFrameNumber(2);
        kest.editor->play();
        QVERIFY(kest.player->calls.contains("changeFrame:0"));
        QCOMPARE(kest.editor->frameNumber(), 0);
        // The jump to the first frame happens at once, but the player starts only after 100 on the
        // clock.
        QVERIFY(!kest.player->playing);
        KestFixture::clock().advance(100);
        QVERIFY(kest.player->playing);
        QCOMPARE(kest.view->alpha, 1.0);
        kest.editor->stop();
        QCOMPARE(kest.view->alpha, IEditorView::MASK_ALPHA);
        QCOMPARE(kest.editor->currentTool()->name(), Tool::SELECTOR_TOOL);
    }

    // A stop before the start from the first frame has come keeps the kest
    // still; a second play then waits for the one start.
    void stopBeforeThePendingStart()
    {
        kest.editor->editFrameNumber(2);
        kest.editor->play();
        QVERIFY(kest.editor->isPlayPending());
        kest.editor->stop();
        QVERIFY(!kest.editor->isPlayPending());
        KestFixture::clock().advance(200);
        QVERIFY(!kest.player->playing);
        kest.editor->editFrameNumber(2);
        kest.editor->play();
        // The second call starts the wait anew. At 50 + 60 = 110 after the first call the player
        // is still, because just 60 have passed since the second; the further 40 make that 100,
        // and it starts.
        KestFixture::clock().advance(50);
        kest.editor->editFrameNumber(2);
        kest.editor->play();
        KestFixture::clock().advance(60);
        QVERIFY(!kest.player->playing);
        KestFixture::clock().advance(40);
        QVERIFY(kest.player->playing);
    }

    // The start is still pending when the controller is disposed of, and the player outlives it in
    // the fixture, so a timer left running would show as playing.
    void playRestartEndsWithTheController()
    {
        kest.editor->editFrameNumber(2);
        kest.editor->play();
        kest.editor->dispose();
        kest.editor.reset();
        KestFixture::clock().advance(200);
        QVERIFY(!kest.player->playing);
    }

    void redoInAnotherFrameKeepsBothStacks()
    {
        kest.editor->editFrameNumber(2);
        kest.editor->addCommand(logged("two"));
        kest.editor->addCommand(logged("more"));
        kest.editor->undo(false);
        kest.editor->undo(false);
        kest.editor->editFrameNumber(0);
        // Both entries are waiting on the redo stack and the editor stands in frame 0. Redo goes
        // to frame 2 and runs "two", leaving one entry on each stack: unlike an undo from another
        // frame, it does not lose the rest.
        kest.editor->redo();
        QCOMPARE(kest.editor->frameNumber(), 2);
        QCOMPARE(kest.editor->redoStack().size(), size_t(1));
        QCOMPARE(kest.editor->executionStack().size(), size_t(1));
        QCOMPARE(events.count(EditorEvent::REDO), 1);
    }

    void playWithOneFrameDoesNothing()
    {
        kest.editor->editFrameNumber(0);
        // Two removals bring the three frames down to one, which leaves nothing to play.
        kest.editor->removeFrame();
        kest.editor->removeFrame();
        kest.editor->play();
        KestFixture::clock().advance(200);
        QVERIFY(!kest.player->playing);
    }

    void playLeavesNoGroupSpreadOverThePage()
    {
        auto group = kest.editor->createGroup({kest.find(0, {"a"}), kest.find(0, {"b"})});
        kest.editor->editGroup(group);
        QCOMPARE(kest.number(0, {group->id()}, "width"), 600.0);
        // Frame 0 is not the last one, so the player starts within the call, without the delay. By
        // then the group must have been left and shrunk in all three frames, or it would be shown
        // at its editing width.
        kest.editor->play();
        QVERIFY(kest.player->playing);
        QCOMPARE(kest.editor->storedGroup(), kest.canvasOf(0));
        for (int f = 0; f < 3; ++f)
            QVERIFY(kest.number(f, {group->id()}, "width") < 600);
    }

    // Four tools are set but only three events are expected. The second SelectorTool replaces one
    // of the same name and stays silent, while the second SketchTool is announced because of the
    // extra true.
    void switchingTools()
    {
        auto first = tool("SelectorTool");
        kest.editor->setTool(first);
        auto second = tool("SelectorTool");
        kest.editor->setTool(second);
        auto third = tool("SketchTool");
        kest.editor->setTool(third);
        kest.editor->setTool(tool("SketchTool"), true);
        QCOMPARE(events, QStringList({"EditorToolSelect:SelectorTool", "EditorToolSelect:SketchTool",
                                      "EditorToolSelect:SketchTool"}));
        // Each tool set is told to select the sub tool "Sketch", including the one that was not
        // announced.
        QCOMPARE(log.count("SelectorTool.sub:Sketch"), 2);
        QCOMPARE(log.count("SketchTool.sub:Sketch"), 2);
        QVERIFY(!first->isActive());
        QVERIFY(!third->isActive());
        QVERIFY(kest.editor->currentTool()->isActive());
    }

    void toolSetFromInsideAnActivation()
    {
        auto text = tool("TextTool");
        std::weak_ptr<LogTool> weakText = text;
        auto selector = tool("SelectorTool");
        // The hook captures the selector but not the text tool, so the text tool does not keep
        // itself alive.
        text->onActivate = [this, selector] { kest.editor->setTool(selector); };
        kest.editor->setTool(text);
        // Drops the test's own reference, so the weak pointer can show at the end whether the
        // editor still holds the replaced tool.
        text.reset();
        // The replaced text tool lived through its own activation.
        QCOMPARE(kest.editor->currentTool(), std::static_pointer_cast<Tool>(selector));
        // The outer call must notice that its tool was replaced meanwhile: it neither announces
        // the text tool nor selects a sub tool on it, and only the inner call's selector does
        // both.
        QCOMPARE(events, QStringList({"EditorToolSelect:SelectorTool"}));
        QCOMPARE(log.count("TextTool.sub:Sketch"), 0);
        QCOMPARE(log.count("SelectorTool.sub:Sketch"), 1);
        QVERIFY(weakText.expired());
    }

    // Canvas mode needs the selector tool and an empty selection; each half is broken in turn. The
    // editor counts as expanded once a group other than the canvas is edited.
    void predicates()
    {
        QVERIFY(!kest.editor->isDirty());
        QVERIFY(!kest.editor->isCanvasMode()); // no tool yet
        kest.editor->setTool(kest.editor->makeTool(Tool::SELECTOR_TOOL));
        QVERIFY(kest.editor->isCanvasMode());
        kest.editor->select(kest.find(0, {"a"}));
        QVERIFY(!kest.editor->isCanvasMode());
        kest.editor->clearSelection();
        kest.editor->setTool(kest.editor->makeTool(Tool::SKETCH_TOOL));
        QVERIFY(!kest.editor->isCanvasMode());
        QVERIFY(!kest.editor->isExpanded());
        auto group = kest.editor->createGroup({kest.find(0, {"a"})});
        QVERIFY(kest.editor->isDirty());
        kest.editor->editGroup(group);
        QVERIFY(kest.editor->isExpanded());
        // The link setting is also written to the configuration, so both places are checked.
        kest.editor->setLink(false);
        QVERIFY(!kest.editor->link());
        QCOMPARE(Configuration::Instance().getProperty("Link").toBool(), false);
    }

    void nextFrameAnnouncesTheChange()
    {
        // -1 is no frame number, so it stands for "nothing announced" and is set again before the
        // second try.
        int announced = -1;
        kest.editor->addEventListener(PlayerEvent::CHANGE,
                                      [&](Event &event) { announced = static_cast<PlayerEvent &>(event).frameNumber; });
        kest.editor->nextFrame();
        QCOMPARE(kest.editor->frameNumber(), 1);
        QCOMPARE(announced, 1);
        kest.editor->editFrameNumber(2);
        announced = -1;
        // On the last frame there is no next one: the editor stays and sends no change event.
        kest.editor->nextFrame();
        QCOMPARE(announced, -1);
        // A number beyond the three frames is ignored, and the editor stays on index 2.
        kest.editor->editFrameNumber(7);
        QCOMPARE(kest.editor->frameNumber(), 2);
    }
};

QTEST_MAIN(TestEditorController)
#include "tst_editorcontroller.moc"
