/*
 * Qt Test cases that feed presses, moves and releases to a fixture stage, then check the resulting
 * components, the editor's execution stack and its events. A test builds its frames first, sets a
 * tool on the editor, and only then sends input. Sketch input lands in a SketchGroup on the
 * canvas, and switching to another tool is what shrinks that group around its strokes. The fixture
 * and the event log are shared members, so they are renewed around every test and data row.
 * Expected positions rest on a page of 600 by 600.
 */
#include "StageKest.h"

#include "drawinglib/commands/ComponentCommand.h"
#include "drawinglib/commands/PropertyCommand.h"
#include "drawinglib/common/SelectMode.h"
#include "drawinglib/components/Overlay.h"
#include "drawinglib/events/OverlayEvent.h"
#include "drawinglib/components/SketchGroup.h"
#include "drawinglib/components/Text.h"
#include "drawinglib/events/EditorEvent.h"
#include "drawinglib/tools/GroupTool.h"
#include "drawinglib/tools/SketchTool.h"
#include "drawinglib/tools/TextTool.h"
#include "platform/display/MouseEvent.h"

#include <QtTest>

using namespace kestro;

// The sketch, group and text tools driven through the stage.
class TestTools : public QObject {
    Q_OBJECT

    StageKest kest;
    // Log of editor events in arrival order, written as "type:id" when the event carries a
    // component and as "type:toolName" otherwise. Tests match on these exact strings.
    QStringList editorEvents;

    // Frames start without components, so whatever a test finds on a canvas came from the tool.
    // The default of three frames lets tests look at frame 2 to see whether a linked edit
    // travelled past the neighbouring frame.
    void buildEmpty(int frames = 3)
    {
        kest.build(frames, [](int) { return std::vector<std::shared_ptr<Component>>{}; });
        for (const QString &type : {EditorEvent::TOOL_SELECT, EditorEvent::TOOL_BEGIN, EditorEvent::TOOL_END,
                                    EditorEvent::COMPONENT_CREATE, EditorEvent::COMPONENT_SELECT})
            kest.editor->addEventListener(type, [this](Event &event) {
                // The cast is unchecked, so only event types that are dispatched as EditorEvent
                // may be added to the list above.
                auto &e = static_cast<EditorEvent &>(event);
                editorEvents << e.type() + QLatin1Char(':') + (e.component ? e.component->id() : e.toolName);
            });
    }
    // The sub tool name is set before the tool is made and activated, so the first stroke already
    // uses it. The result is null if the editor's current tool is not a SketchTool.
    std::shared_ptr<SketchTool> sketch(const QString &subTool = QStringLiteral("Sketch"))
    {
        kest.editor->setCurrentSubToolName(subTool);
        kest.editor->setTool(kest.editor->makeTool(Tool::SKETCH_TOOL));
        return std::dynamic_pointer_cast<SketchTool>(kest.editor->currentTool());
    }
    // Switching to the selector deactivates the current tool, which for the sketch tool ends an
    // open stroke and tightens the group.
    void leaveTool() { kest.editor->setTool(kest.editor->makeTool(Tool::SELECTOR_TOOL)); }
    // Returns the first SketchGroup directly on the frame's canvas, or null if there is none. The
    // undo tests rely on the null to show that the group itself is gone.
    std::shared_ptr<Group> sketchGroupIn(int frame) const
    {
        for (const auto &child : kest.canvasOf(frame)->getChildComponents())
            if (auto group = std::dynamic_pointer_cast<SketchGroup>(child))
                return group;
        return nullptr;
    }
    // Reads the property at the time of the call, so a pointer taken before leaveTool() shows the
    // tightened values afterwards.
    static double n(const std::shared_ptr<Component> &c, const char *name)
    {
        return c->getProperty(QString::fromLatin1(name)).toNumber();
    }
    // Number of entries that can be undone; an undo lowers it, as going from two strokes to one
    // shows below.
    size_t entries() const { return kest.editor->executionStack().size(); }

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row. The managers have to exist
    // before a test builds its stage.
    void init()
    {
        StageKest::setUpManagers();
        editorEvents.clear();
    }
    // The fixture is replaced first, so the old stage is let go while the managers still exist;
    // destroying them comes last.
    void cleanup()
    {
        kest = StageKest();
        Manager::destroyAll();
    }

    // ---- sketch tool ---------------------------------------------------------

    void firstStrokeAddsTheGroupThenEachStrokeIsOneEntry()
    {
        buildEmpty();
        sketch();
        kest.drag({{100, 100}, {120, 110}, {140, 130}});
        QCOMPARE(entries(), size_t(1));
        // The first entry holds two commands, the group's and then the stroke's, so a single undo
        // removes both. The second stroke finds the group in place and needs one command only.
        const auto &first = kest.editor->executionStack()[0];
        QCOMPARE(first.size(), size_t(2));
        QVERIFY(std::dynamic_pointer_cast<SketchGroup>(first[0]->component()));
        QCOMPARE(std::static_pointer_cast<ComponentCommand>(first[1])->type(), ComponentCommand::ADD);
        kest.drag({{200, 200}, {220, 230}});
        QCOMPARE(entries(), size_t(2));
        QCOMPARE(kest.editor->executionStack()[1].size(), size_t(1));
        QCOMPARE(editorEvents.filter(QStringLiteral("EditorToolEnd:SketchTool")).size(), 2);
        // Linked: the later frames have both strokes.
        QCOMPARE(sketchGroupIn(2)->numChildren(), 2);
    }

    void leavingTightensTheGroupAndWritesTheEntriesAgain()
    {
        buildEmpty();
        sketch();
        // The three strokes span x from 100 to 260 and y from 100 to 410. Their order matters
        // below, as strokes[1] is the one that starts at (200, 300).
        kest.drag({{100, 100}, {150, 120}});
        kest.drag({{200, 300}, {260, 320}});
        kest.drag({{120, 400}, {130, 410}});
        auto group = sketchGroupIn(0);
        leaveTool();
        // Tightening moves the group and its strokes without adding an entry: three strokes still
        // mean three undo steps.
        QCOMPARE(entries(), size_t(3));
        // Thickness 6: each box grows by 3 about the moves.
        const double minX = 100, minY = 100, maxX = 263, maxY = 413;
        // The group keeps a margin of 10 on every side: left is 90, width 163 + 20 = 183 and
        // height 313 + 20 = 333.
        QCOMPARE(n(group, "left"), minX - 10);
        QCOMPARE(n(group, "top"), minY - 10);
        QCOMPARE(n(group, "width"), maxX - minX + 20);
        QCOMPARE(n(group, "height"), maxY - minY + 20);
        const auto strokes = group->getChildComponents();
        QCOMPARE(strokes.size(), size_t(3));
        // Strokes are placed relative to the group, so they shift against it and stay put on the
        // page: the second has left 110 in a group at 90, which is still 200.
        QCOMPARE(n(strokes[0], "left"), 10.0);
        QCOMPARE(n(strokes[1], "left"), 200 - minX + 10);
        QCOMPARE(n(strokes[1], "top"), 300 - minY + 10);
        // The later frames got the tightened group and strokes.
        auto later = sketchGroupIn(2);
        QCOMPARE(n(later, "left"), minX - 10);
        QCOMPARE(later->numChildren(), 3);
        QCOMPARE(n(later->getChildComponents()[1], "left"), 200 - minX + 10);
        QCOMPARE(kest.editor->currentGroup()->id(), QStringLiteral("Canvas"));
    }

    void tighteningKeepsEachStrokesOwnLink()
    {
        buildEmpty();
        sketch();
        kest.drag({{100, 100}, {150, 120}});
        kest.drag({{200, 300}, {260, 320}});
        // Link is switched off only after both strokes were drawn linked. Tightening must follow
        // the link each stroke was recorded with, not the current setting, or frame 2 would keep
        // the untightened group.
        kest.editor->setLink(false);
        leaveTool();
        auto later = sketchGroupIn(2);
        QVERIFY(later);
        QCOMPARE(later->numChildren(), 2);
        QCOMPARE(n(later, "left"), 90.0);
        // Undoing everything empties every frame again.
        kest.editor->undo();
        kest.editor->undo();
        QVERIFY(!sketchGroupIn(0));
        QVERIFY(!sketchGroupIn(2));
    }

    void aNewerEntryLeavesTheHistoryAlone()
    {
        buildEmpty();
        sketch();
        kest.drag({{100, 100}, {150, 120}});
        kest.drag({{200, 300}, {260, 320}});
        auto group = sketchGroupIn(0);
        auto first = group->getChildComponents().front();
        // An alpha change now lies on top of the two stroke entries, so the strokes are no longer
        // the newest history when the tool is left.
        kest.editor->addCommand(CommandPtr(kest.editor->propertyCommand(first, QStringLiteral("alpha"), 0.5, 1)));
        // A copy taken before leaving, so the comparison below would notice if the top entry were
        // replaced. The group is tightened all the same, to left 90.
        const auto newest = kest.editor->executionStack().back();
        leaveTool();
        QCOMPARE(entries(), size_t(3));
        QCOMPARE(kest.editor->executionStack().back(), newest);
        QCOMPARE(n(group, "left"), 90.0);
    }

    void undoInsideANewGroupStopsItsTightening()
    {
        buildEmpty();
        sketch();
        kest.drag({{100, 100}, {150, 120}});
        kest.drag({{200, 300}, {260, 320}});
        // Takes back the second stroke while the group is still being drawn in; the group and its
        // first stroke remain.
        kest.editor->undo();
        auto group = sketchGroupIn(0);
        QCOMPARE(group->numChildren(), 1);
        leaveTool();
        // The group still has the full page width of 600, so leaving the tool did not shrink it,
        // and the one remaining entry is untouched.
        QCOMPARE(n(group, "width"), 600.0);
        QCOMPARE(entries(), size_t(1));
    }

    void aTapIsADot()
    {
        buildEmpty(1);
        sketch();
        kest.press({100, 100});
        kest.move({100.4, 100.4}); // under INPUT_CHANGE_RANGE: no point
        kest.release({100.4, 100.4});
        auto stroke = sketchGroupIn(0)->getChildComponents().front();
        QCOMPARE(n(stroke, "width"), 0.0);
        QCOMPARE(n(stroke, "height"), 0.0);
        // Two points half a unit apart give the stroke a visible mark although its box has no
        // size.
        QCOMPARE(stroke->getProperty(QStringLiteral("points")).toString(), QStringLiteral("0,0,0.5,0.5"));
        kest.press({200, 200});
        // A move of 0.6 is large enough to be recorded, so the list holds six numbers, three
        // points instead of the tap's two.
        kest.move({200.6, 200});
        kest.release({200.6, 200});
        auto second = sketchGroupIn(0)->getChildComponents().back();
        QCOMPARE(second->getProperty(QStringLiteral("points")).toString().split(QLatin1Char(',')).size(), 6);
    }

    // Names and values are paired by position, so both lists of a row need the same length and
    // order.
    void eachSubToolRecordsItsGeometry_data()
    {
        QTest::addColumn<QString>("subTool");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<double>>("values");
        // Pressed at (100, 100), dragged to (40, 160); thickness 6 (h = 3), 4 for the boxes.
        QTest::newRow("Rectangle") << "Rectangle" << QStringList{"left", "top", "width", "height"}
                                   << QList<double>{40, 100, 60, 60};
        QTest::newRow("Circle") << "Circle" << QStringList{"left", "top", "width", "height"}
                                << QList<double>{40, 100, 60, 60};
        // The box starts at 40 - 3 = 37, and the ends are relative to it: x1 = 100 - 37 = 63 and
        // x2 = 40 - 37 = 3. The pressed point itself is not grown, which keeps top at 100 and y1
        // at 0.
        QTest::newRow("Line") << "Line" << QStringList{"left", "top", "x1", "y1", "x2", "y2"}
                              << QList<double>{37, 100, 63, 0, 3, 60};
        // Same ends as Line, but width and height are those of the page plus the thickness, 600 +
        // 6.
        QTest::newRow("Arrow") << "Arrow" << QStringList{"left", "top", "x1", "y1", "x2", "y2", "width", "height"}
                               << QList<double>{37, 100, 63, 0, 3, 60, 606, 606};
        QTest::newRow("Sketch") << "Sketch" << QStringList{"left", "top", "width", "height"}
                                << QList<double>{37, 100, 63, 63};
        // Grows by 1 instead of 3: left is 40 - 1 = 39 and the width 100 - 39 = 61.
        QTest::newRow("SketchFill") << "SketchFill" << QStringList{"left", "top", "width", "height"}
                                    << QList<double>{39, 100, 61, 61};
        QTest::newRow("SketchArrow") << "SketchArrow" << QStringList{"left", "top", "width", "height"}
                                     << QList<double>{37, 100, 69, 69};
    }
    // Runs once per row, on a freshly built single frame. Comparing whole lists reports a wrong
    // value at its index in the row.
    void eachSubToolRecordsItsGeometry()
    {
        QFETCH(QString, subTool);
        QFETCH(QStringList, names);
        QFETCH(QList<double>, values);
        buildEmpty(1);
        sketch(subTool);
        kest.drag({{100, 100}, {40, 160}});
        auto stroke = sketchGroupIn(0)->getChildComponents().front();
        QCOMPARE(stroke->classDisplayName(), subTool);
        QList<double> actual;
        for (const QString &name : names)
            actual << stroke->getProperties().get(name).toNumber();
        QCOMPARE(actual, values);
        QCOMPARE(editorEvents.filter(QStringLiteral("EditorToolBegin")).last(),
                 QStringLiteral("EditorToolBegin:") + subTool + QStringLiteral("Tool"));
    }

    void thicknessGrowsTheBoxes()
    {
        buildEmpty(1);
        // The default has to be changed before the stroke is drawn, since the stroke takes its
        // thickness from it.
        ComponentDefaults::Instance().setDefaultProperty(QStringLiteral("Sketch"), QStringLiteral("thickness"), 5);
        sketch();
        kest.drag({{40, 40}, {50, 50}});
        auto stroke = sketchGroupIn(0)->getChildComponents().front();
        QCOMPARE(n(stroke, "left"), 40.0);
        // Half of 5 is rounded down to 2, so the box ends at 50 + 2 and not at 52.5.
        QCOMPARE(n(stroke, "width"), 12.0); // 40 .. 52
    }

    void aStrokeReleasedOffTheGroupOrLeavingTheStageIsRecorded()
    {
        buildEmpty(1);
        sketch();
        kest.press({100, 100});
        kest.move({120, 120});
        kest.move({700, 700}); // outside the page: skipped
        kest.release({700, 700});
        QCOMPARE(entries(), size_t(1));
        auto stroke = sketchGroupIn(0)->getChildComponents().front();
        // The box ends at 120 + 3, so the skipped point at 700 left no trace in the width of 23.
        QCOMPARE(n(stroke, "width"), 23.0);
        kest.press({300, 300});
        kest.move({320, 330});
        kest.leave({900, 900});
        QCOMPARE(entries(), size_t(2));
        // Nothing stays listening on the stage.
        QCOMPARE(kest.stage->listenerCount(QString::fromLatin1(MouseEvent::MOUSE_MOVE)), 0);
        // A press outside the page makes nothing.
        kest.press({650, 100});
        kest.release({650, 100});
        QCOMPARE(entries(), size_t(2));
    }

    void leavingTheToolMidStrokeEndsTheStroke()
    {
        buildEmpty();
        sketch();
        kest.press({100, 100});
        kest.move({140, 150});
        leaveTool();
        QCOMPARE(entries(), size_t(1));
        QCOMPARE(kest.stage->listenerCount(QString::fromLatin1(MouseEvent::MOUSE_MOVE)), 0);
        QCOMPARE(kest.stage->listenerCount(QString::fromLatin1(MouseEvent::MOUSE_UP)), 0);
        auto group = sketchGroupIn(0);
        QCOMPARE(n(group, "left"), 90.0);
        QCOMPARE(sketchGroupIn(2)->numChildren(), 1);
        // The stroke was already closed by the tool change, so the late release must not record a
        // second entry.
        kest.release({140, 150});
        QCOMPARE(entries(), size_t(1));
    }

    void choosingASubToolWhileSketching()
    {
        buildEmpty(1);
        auto tool = sketch();
        kest.drag({{100, 100}, {150, 150}});
        editorEvents.clear();
        // Changes the sub tool on the active tool, without setTool, so the next stroke joins the
        // same group and only a select event is logged.
        tool->selectSubTool(QStringLiteral("Line"));
        QCOMPARE(editorEvents, QStringList{"EditorToolSelect:LineTool"});
        kest.drag({{200, 200}, {250, 260}});
        QCOMPARE(sketchGroupIn(0)->numChildren(), 2);
        QCOMPARE(sketchGroupIn(0)->getChildComponents().back()->classDisplayName(), QStringLiteral("Line"));
        // A name that is no known sub tool falls back to Sketch.
        tool->selectSubTool(QStringLiteral("Spray"));
        QCOMPARE(tool->currentSubToolName(), QStringLiteral("Sketch"));
    }

    // ---- group tool ----------------------------------------------------------

    void bandSelectsTheChildrenInsideItGrownBy50()
    {
        kest.build(2, [](int) {
            return std::vector<std::shared_ptr<Component>>{StageKest::boxGroup("in", 60, 60, 180, 180),
                                                           StageKest::boxGroup("out", 40, 300, 100, 100)};
        });
        kest.editor->setTool(kest.editor->makeTool(Tool::GROUP_TOOL));
        QCOMPARE(kest.editor->selectMode(), SelectMode::MULTI);
        QVERIFY(!kest.view->overlays.front()->editable());
        // The band runs from 100 to 200 and is grown to 50 to 250. The group "in" starts at 60 and
        // fits; "out" starts at 40 and at 300 down, so it does not.
        kest.press({100, 100});
        QCOMPARE(kest.canvasOf(0)->numChildren(), 3); // the band, while the finger is down
        kest.move({150, 150});
        kest.move({200, 200});
        kest.release({200, 200});
        QCOMPARE(kest.canvasOf(0)->numChildren(), 2);
        QCOMPARE(kest.editor->selected().size(), size_t(1));
        QCOMPARE(kest.editor->selected()[0]->id(), QStringLiteral("in"));
    }

    void tapClearsTheSelectionAndADragLeavesIt()
    {
        kest.build(1, [](int) {
            return std::vector<std::shared_ptr<Component>>{StageKest::boxGroup("g", 300, 300, 100, 100)};
        });
        kest.editor->setTool(kest.editor->makeTool(Tool::GROUP_TOOL));
        kest.editor->select(kest.find(0, {"g"}));
        // The grown band covers -30 to 90 and misses g at 300. A drag that catches nothing keeps
        // the earlier selection.
        kest.drag({{20, 20}, {40, 40}});
        QCOMPARE(kest.editor->selected().size(), size_t(1));
        // A movement of 2 units still counts as a tap, and a tap on an empty spot clears the
        // selection.
        kest.drag({{20, 20}, {22, 22}});
        QCOMPARE(kest.editor->selected().size(), size_t(0));
    }

    void multiTapTogglesAComponentOutOfTheSelection()
    {
        kest.build(1, [](int) {
            return std::vector<std::shared_ptr<Component>>{StageKest::boxGroup("g", 300, 300, 100, 100),
                                                           StageKest::boxGroup("h", 100, 100, 50, 50)};
        });
        // This test does not go through buildEmpty(), so it has to register its own listener.
        for (const QString &type : {EditorEvent::COMPONENT_SELECT})
            kest.editor->addEventListener(type, [this](Event &event) {
                auto &e = static_cast<EditorEvent &>(event);
                editorEvents << e.type() + QLatin1Char(':') + (e.component ? e.component->id() : QString());
            });
        kest.editor->setTool(kest.editor->makeTool(Tool::GROUP_TOOL));
        // The overlay of g is tapped: the band (a tap over g) selects g, then the overlay's own report.
        kest.press({350, 350});
        kest.release({350, 350});
        QCOMPARE(kest.editor->selected().size(), size_t(1));
        kest.press({120, 120});
        kest.release({120, 120});
        QCOMPARE(kest.editor->selected().size(), size_t(2));
        editorEvents.clear();
        // A second tap on g's overlay takes it out.
        auto overlay = kest.view->getOverlay(kest.find(0, {"g"}));
        OverlayEvent report(OverlayEvent::SELECT);
        report.setOverlay(overlay);
        overlay->setSelected(true);
        // The report is dispatched on the overlay directly instead of through a press, which
        // leaves the band out of it and tests the toggle alone. The select event names g although
        // g has just been deselected.
        overlay->dispatchEvent(report);
        QCOMPARE(kest.editor->selected().size(), size_t(1));
        QCOMPARE(kest.editor->selected()[0]->id(), QStringLiteral("h"));
        QCOMPARE(editorEvents, QStringList{"EditorComponentSelect:g"});

        kest.editor->setTool(kest.editor->makeTool(Tool::SELECTOR_TOOL));
        QCOMPARE(kest.editor->selectMode(), SelectMode::SINGLE);
        QVERIFY(kest.editor->selected().empty());
    }

    void noBandIsEverLeftInTheModel()
    {
        kest.build(2, [](int) { return std::vector<std::shared_ptr<Component>>{}; });
        kest.editor->setTool(kest.editor->makeTool(Tool::GROUP_TOOL));
        kest.press({100, 100});
        kest.move({200, 200});
        // First of three ways to end a band: leaving the stage, releasing over a foreign sprite,
        // and changing the tool with the finger down.
        kest.leave({900, 900});
        QCOMPARE(kest.canvasOf(0)->numChildren(), 0);
        // A release over something that is no part of the page.
        auto outside = std::make_shared<Sprite>();
        outside->graphics().beginFill(0, 1);
        outside->graphics().drawRect(0, 0, 50, 50);
        // The sprite covers 700 to 750, beyond the page, so the release at (720, 720) hits an
        // object that belongs to no frame.
        outside->setPosition(700, 700);
        kest.stage->addChild(outside);
        kest.press({100, 100});
        kest.move({720, 720});
        kest.release({720, 720});
        QCOMPARE(kest.canvasOf(0)->numChildren(), 0);
        kest.press({100, 100});
        kest.editor->setTool(kest.editor->makeTool(Tool::SELECTOR_TOOL));
        QCOMPARE(kest.canvasOf(0)->numChildren(), 0);
        // The frame is added after the band was cut off by the tool change, and the serialized
        // text of every frame, the new one included, is searched for a leftover rectangle.
        kest.editor->addFrame();
        for (const auto &frame : kest.story->frames())
            QVERIFY(!frame->serialize(QStringLiteral("json")).contains(QStringLiteral("Rectangle")));
    }

    // ---- text tool -----------------------------------------------------------

    void textToolAddsOneTextInTheMiddle()
    {
        buildEmpty();
        // Setting the tool is enough to create the text; no press is needed.
        kest.editor->setTool(kest.editor->makeTool(Tool::TEXT_TOOL));
        QCOMPARE(entries(), size_t(1));
        auto text = kest.canvasOf(0)->getChildComponents().back();
        QVERIFY(std::dynamic_pointer_cast<Text>(text));
        QCOMPARE(n(text, "width"), 450.0);
        QCOMPARE(n(text, "height"), 150.0);
        // Centred on the page: (600 - 450) / 2 = 75 across and (600 - 150) / 2 = 225 down.
        QCOMPARE(n(text, "left"), 75.0);
        QCOMPARE(n(text, "top"), 225.0);
        QVERIFY(editorEvents.contains(QStringLiteral("EditorComponentCreate:") + text->id()));
        QCOMPARE(kest.canvasOf(2)->numChildren(), 1);
        auto tool = kest.editor->currentTool();
        // Activating the same tool object again must not add a second text or a second entry.
        tool->deactivate();
        tool->activate();
        QCOMPARE(entries(), size_t(1));
        QCOMPARE(kest.canvasOf(0)->numChildren(), 1);
    }

    void textWhileASketchGroupIsEditedGoesToItsParent()
    {
        buildEmpty(1);
        sketch();
        kest.drag({{100, 100}, {150, 150}});
        // Confirms the precondition: the sketch group is the one being edited when the text tool
        // is chosen. The text must still become a sibling after it on the canvas.
        QVERIFY(std::dynamic_pointer_cast<SketchGroup>(kest.editor->currentGroup()));
        kest.editor->setTool(kest.editor->makeTool(Tool::TEXT_TOOL));
        QCOMPARE(kest.canvasOf(0)->numChildren(), 2);
        QVERIFY(std::dynamic_pointer_cast<Text>(kest.canvasOf(0)->getChildComponents().back()));
    }
};

// Provides main() and runs the private slots. The class is declared in a source file, so its moc
// output has to be included below it.
QTEST_MAIN(TestTools)
#include "tst_tools.moc"
