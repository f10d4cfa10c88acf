/*
 * Runs group, clipboard, layer and shape edits through the editor on a small kest and compares the
 * resulting boxes, child order, history and events. init() builds a fresh kest for each test and
 * listens to four editor events, which land in the shared events list. The tests put components in
 * place by writing properties directly, act through kest.editor, then read the frames back through
 * kest.find(), since each frame holds its own instance under the same id. Expected numbers are
 * page arithmetic: the page is 600 by 600, and a child's left and top count from its group's
 * origin. Undo is judged by comparing serialized frames before and after.
 */
#include "KestFixture.h"

#include "applib/managers/Clipboard.h"
#include "drawinglib/commands/ComponentCommand.h"
#include "drawinglib/components/Image.h"
#include "drawinglib/components/ShapeComponent.h"
#include "drawinglib/events/EditorEvent.h"
#include "drawinglib/tools/Tool.h"
#include "platform/display/DisplayObject.h"

#include <QtTest>

#include <QtMath>
#include <cmath>

using namespace kestro;

namespace {
// Where a component's centre lies on the page, and how far it is turned there,
// following the parents' origins and turns up to the Canvas.
struct PagePlace {
    double x = 0;
    double y = 0;
    double angle = 0;
};

// Finds the centre by turning the half size about the component's own left/top corner. A 100 by 50
// component at (10, 20) with angle 90 has its centre at (10 - 25, 20 + 50) = (-15, 70). Angles and
// places that are not finite count as 0, so a property without a usable number does not spoil the
// sums.
PagePlace pagePlace(const std::shared_ptr<Component> &component)
{
    auto value = [](double v) { return std::isfinite(v) ? v : 0.0; };
    double a = qDegreesToRadians(value(component->angle()));
    const double w = component->width();
    const double h = component->height();
    double x = value(component->left()) + w / 2 * std::cos(a) - h / 2 * std::sin(a);
    double y = value(component->top()) + w / 2 * std::sin(a) + h / 2 * std::cos(a);
    double turned = value(component->angle());
    // Each pass turns the point about the parent's origin and then shifts it by the parent's
    // place. The point (-15, 70) in a parent at (100, 0) with angle 90 becomes (100 - 70, -15) =
    // (30, -15). The Canvas ends the walk and adds nothing itself.
    for (auto parent = component->parent(); parent && parent->id() != "Canvas"; parent = parent->parent()) {
        const double pa = qDegreesToRadians(value(parent->angle()));
        // Both new coordinates need the old x and y, so they are held apart until both are worked
        // out.
        const double nx = value(parent->left()) + x * std::cos(pa) - y * std::sin(pa);
        const double ny = value(parent->top()) + x * std::sin(pa) + y * std::cos(pa);
        x = nx;
        y = ny;
        turned += value(parent->angle());
    }
    // fmod keeps the sign, so -110 stays -110 and is not turned into 250. Compare two such angles
    // modulo 360, not directly.
    return {x, y, std::fmod(turned, 360.0)};
}
} // namespace

class TestEditorGroups : public QObject {
    Q_OBJECT

private:
    KestFixture kest;
    QStringList events;

    // Writes straight to the one frame's instance, past the editor. The other frames keep their
    // values and the history gets no entry, so tests can count entries from zero afterwards.
    void place(int frame, const QString &id, double l, double t, double w, double h)
    {
        auto c = kest.find(frame, {id});
        c->setProperty("left", l);
        c->setProperty("top", t);
        c->setProperty("width", w);
        c->setProperty("height", h);
    }
    // Pass a negative w to check the place alone; h is then ignored too. A failed check returns
    // from this helper only, which keeps a null c from being read, while the calling test runs on
    // and is still reported as failed.
    void expectBox(const std::shared_ptr<Component> &c, double l, double t, double w, double h)
    {
        QVERIFY(c);
        QCOMPARE(c->left(), l);
        QCOMPARE(c->top(), t);
        if (w >= 0) {
            QCOMPARE(c->width(), w);
            QCOMPARE(c->height(), h);
        }
    }

private Q_SLOTS:
    // The managers are set up before the kest is built, and events is emptied before the listeners
    // go on, so a test sees only what its own steps cause.
    void init()
    {
        KestFixture::setUpManagers();
        kest.build();
        events.clear();
        for (const QString &type : {EditorEvent::COMPONENT_SELECT, EditorEvent::GROUP_EDITED,
                                    EditorEvent::GROUP_EXPANDED, EditorEvent::GROUP_CLEARED})
            kest.editor->addEventListener(type, [this](Event &event) {
                // The cast holds only for events of the EditorEvent kind, so a type added to the
                // list above must be one as well. An event without a component is noted with
                // nothing after the colon, which is how a cleared selection shows up.
                auto &e = static_cast<EditorEvent &>(event);
                events << event.type() + QLatin1Char(':') + (e.component ? e.component->id() : QString());
            });
    }
    void cleanup()
    {
        // The built kest is let go while the managers still exist; the two lines must stay in this
        // order.
        kest = KestFixture();
        Manager::destroyAll();
    }

    void groupCreateEnterLeave()
    {
        place(0, "a", 100, 100, 50, 50);
        place(0, "b", 200, 120, 40, 40);
        // Outlined, as drawn: the outline's width is no part of the joint box.
        auto group = kest.editor->createGroup({kest.find(0, {"b"}), kest.find(0, {"a"})});
        QCOMPARE(kest.editor->executionStack().size(), size_t(1));
        // The joint box runs from (100, 100) to (240, 160), so it is 140 by 60. A margin of 15 on
        // every side gives (85, 85) and 170 by 90, and b lands at 200 - 85 = 115 and 120 - 85 = 35
        // inside it.
        expectBox(group, 85, 85, 170, 90);
        QCOMPARE(kest.childIds(0, {group->id()}), QStringList({"a", "b"}));
        expectBox(kest.find(0, {group->id(), "a"}), 15, 15, 50, 50);
        expectBox(kest.find(0, {group->id(), "b"}), 115, 35, 40, 40);
        // Later frames hold the group with copies of this frame's components.
        QCOMPARE(kest.childIds(1), QStringList({"c", group->id()}));
        expectBox(kest.find(2, {group->id(), "b"}), 115, 35, 40, 40);

        const size_t undoSize = kest.editor->executionStack().size();
        kest.editor->editGroup(group);
        // Entering stretches the group over the whole page and moves the children by its old
        // origin, so they stay where they were: a at 85 + 15 = 100, b at 85 + 115 = 200. The later
        // frames follow.
        expectBox(kest.find(0, {group->id()}), 0, 0, 600, 600);
        expectBox(kest.find(0, {group->id(), "a"}), 100, 100, -1, -1);
        expectBox(kest.find(0, {group->id(), "b"}), 200, 120, -1, -1);
        expectBox(kest.find(2, {group->id()}), 0, 0, 600, 600);
        QVERIFY(events.contains("EditorGroupEdited:" + group->id()));
        QVERIFY(events.contains("EditorComponentSelect:" + group->id()));

        kest.editor->editParentGroup();
        // Leaving shrinks the group to its children again, this time with a margin of 10, not the
        // 15 of createGroup(): 100 - 10 = 90 and 140 + 20 = 160. The group therefore differs from
        // its box before entering, though no child has moved on the page.
        expectBox(kest.find(0, {group->id()}), 90, 90, 160, 80);
        expectBox(kest.find(0, {group->id(), "a"}), 10, 10, -1, -1);
        expectBox(kest.find(0, {group->id(), "b"}), 110, 30, -1, -1);
        expectBox(kest.find(1, {group->id()}), 90, 90, 160, 80);
        QCOMPARE(kest.editor->currentGroup(), kest.canvasOf(0));
        QCOMPARE(kest.editor->selected().size(), size_t(1));
        QCOMPARE(kest.view->snapshots, 0);
        // Expanding and shrinking leave the history as it was.
        QCOMPARE(kest.editor->executionStack().size(), undoSize);
        QVERIFY(kest.editor->redoStack().empty());
    }

    // The same group in every frame, placed and filled differently in each
    // (as an animation has it), entered, left and dissolved from a later
    // frame: each frame from the shown one on changes with its own values,
    // the frames before it not at all.
    void aGroupFromALaterFrame_data()
    {
        QTest::addColumn<int>("shown");
        QTest::newRow("second frame") << 1;
        QTest::newRow("last frame") << 2;
    }
    void aGroupFromALaterFrame()
    {
        QFETCH(int, shown);
        place(0, "a", 100, 100, 50, 50);
        place(0, "b", 200, 120, 40, 40);
        const QString id = kest.editor->createGroup({kest.find(0, {"a"}), kest.find(0, {"b"})})->id();
        // Frame f: the group at (85 + 20f, 85 + 10f), a at (15 + 4f, 15) and
        // b at (115, 35 + 2f) in it.
        for (int f = 0; f < 3; ++f) {
            kest.find(f, {id})->setProperty("left", 85 + 20 * f);
            kest.find(f, {id})->setProperty("top", 85 + 10 * f);
            kest.find(f, {id, "a"})->setProperty("left", 15 + 4 * f);
            kest.find(f, {id, "b"})->setProperty("top", 35 + 2 * f);
        }
        kest.player->draws = true;
        kest.editor->editFrameNumber(shown);
        QCOMPARE(kest.editor->frameNumber(), shown);
        // Taken after the frames were made different and the shown frame was set, so it holds what
        // the earlier frames must still be after each of the three steps.
        const QStringList before = kest.storedForms();
        const auto untouchedBefore = [&] {
            for (int f = 0; f < shown; ++f)
                QCOMPARE(kest.storedForms()[f], before[f]);
        };

        // The group is looked up in the shown frame, not frame 0, because the editor works on the
        // shown frame's instance.
        kest.editor->editGroup(std::dynamic_pointer_cast<Group>(kest.find(shown, {id})));
        untouchedBefore();
        for (int f = shown; f < 3; ++f) {
            expectBox(kest.find(f, {id}), 0, 0, 600, 600);
            // The group's place plus the child's: a is at 85 + 20f + 15 + 4f = 100 + 24f. In frame
            // 2 that is 148, a value that no copy of another frame's numbers would give.
            expectBox(kest.find(f, {id, "a"}), 100 + 24 * f, 100 + 10 * f, 50, 50);
            expectBox(kest.find(f, {id, "b"}), 200 + 20 * f, 120 + 12 * f, 40, 40);
        }

        kest.editor->editParentGroup();
        untouchedBefore();
        for (int f = shown; f < 3; ++f) {
            // In every frame a sets the left and top edges and b the right and bottom ones. The
            // width is (240 + 20f) - (100 + 24f) + 20 = 160 - 4f, so frame 2 has a group at (138,
            // 110) of 152 by 84.
            expectBox(kest.find(f, {id}), 90 + 24 * f, 90 + 10 * f, 160 - 4 * f, 80 + 2 * f);
            expectBox(kest.find(f, {id, "a"}), 10, 10, 50, 50);
            expectBox(kest.find(f, {id, "b"}), 110 - 4 * f, 30 + 2 * f, 40, 40);
        }

        // Dissolved, the shown frame's children land where that frame showed
        // them; Link carries those places into the later frames.
        kest.editor->ungroup(std::dynamic_pointer_cast<Group>(kest.find(shown, {id})));
        untouchedBefore();
        for (int f = shown; f < 3; ++f) {
            QVERIFY(!kest.find(f, {id}));
            // These use shown where the checks above use f. With the second frame shown, a stands
            // at 124 in frame 2 as well, not at the 148 that frame had of its own.
            expectBox(kest.find(f, {"a"}), 100 + 24 * shown, 100 + 10 * shown, 50, 50);
            expectBox(kest.find(f, {"b"}), 200 + 20 * shown, 120 + 12 * shown, 40, 40);
        }
    }

    void groupCreationUndoneGivesEveryFrameBack()
    {
        const QStringList before = kest.storedForms();
        kest.editor->createGroup({kest.find(0, {"a"}), kest.find(0, {"c"})});
        // Makes sure that grouping changed the stored frames at all, since the comparisons after
        // the undo would otherwise prove nothing.
        QVERIFY(kest.storedForms() != before);
        kest.editor->undo();
        QCOMPARE(kest.storedForms(), before);
        // The second round checks that redo leaves the entry fit to be undone again with the same
        // result.
        kest.editor->redo();
        kest.editor->undo();
        QCOMPARE(kest.storedForms(), before);
    }

    void groupingKeepsTheStackingOrder()
    {
        auto canvas = kest.canvasOf(0);
        for (int i = 3; i < 11; ++i)
            canvas->addChildComponent(KestFixture::box(QStringLiteral("x%1").arg(i), i * 5, i * 5));
        // Indexes 9 and 10 are chosen because they sort the other way round as text. Only a
        // numeric comparison of depths puts low first, whichever order the caller passes them in.
        auto low = canvas->getChildComponentAtIndex(9);
        auto high = canvas->getChildComponentAtIndex(10);
        auto group = kest.editor->createGroup({high, low});
        QCOMPARE(kest.childIds(0, {group->id()}), QStringList({low->id(), high->id()}));
        const auto sorted = kest.editor->sortByGroupDepth(canvas, {canvas->getChildComponentAtIndex(2),
                                                                   canvas->getChildComponentAtIndex(0)});
        QCOMPARE(sorted.front(), canvas->getChildComponentAtIndex(0));
    }

    void leavingAnEmptyGroupThatFillsItsParent()
    {
        auto group = kest.editor->addGroup();
        QCOMPARE(kest.editor->selected().front(), group);
        // A new group takes half of its parent and sits in the middle: (600 - 300) / 2 = 150.
        // Leaving it empty must give this same box again, as there are no children to shrink
        // around.
        expectBox(group, 150, 150, 300, 300);
        kest.editor->editGroup(group);
        expectBox(group, 0, 0, 600, 600);
        kest.editor->editParentGroup();
        expectBox(group, 150, 150, 300, 300);
    }

    void enteringATurnedGroupChangesNothing()
    {
        auto group = kest.editor->createGroup({kest.find(0, {"a"}), kest.find(0, {"b"})});
        // Entering adds the group's left and top to its children, which keeps them in place only
        // when the group is not turned. With an angle set, editGroup() must leave the frame's
        // serialized form as it is.
        group->setProperty("angle", 30, true);
        const QString before = kest.story->frames()[0]->serialize("json");
        kest.editor->editGroup(group);
        QCOMPARE(kest.story->frames()[0]->serialize("json"), before);
    }

    void ungroupAddsTheGroupsPlace()
    {
        auto group = kest.editor->createGroup({kest.find(0, {"b"})});
        group->setProperty("left", 75);
        group->setProperty("top", 75);
        kest.find(0, {group->id(), "b"})->setProperty("left", 25);
        kest.find(0, {group->id(), "b"})->setProperty("top", 25);
        kest.editor->ungroup(group);
        expectBox(kest.find(0, {"b"}), 100, 100, -1, -1);
        QVERIFY(!kest.find(0, {group->id()}));
        QVERIFY(!kest.find(1, {group->id()}));
        // Only frame 0 was given the places 75 and 25. Frame 2 must show their sum too, so
        // ungroup() has to carry the shown frame's result onward.
        QCOMPARE(kest.number(2, {"b"}, "left"), 100.0);
    }

    void ungroupOfATurnedGroupKeepsEveryChildInPlace_data()
    {
        QTest::addColumn<double>("groupAngle");
        QTest::addColumn<double>("childAngle");
        QTest::newRow("group turned") << 30.0 << 0.0;
        QTest::newRow("both turned") << 90.0 << 45.0;
        QTest::newRow("turned back") << -120.0 << 10.0;
    }
    void ungroupOfATurnedGroupKeepsEveryChildInPlace()
    {
        QFETCH(double, groupAngle);
        QFETCH(double, childAngle);
        auto group = kest.editor->createGroup({kest.find(0, {"a"}), kest.find(0, {"b"})});
        kest.find(0, {group->id(), "b"})->setProperty("angle", childAngle);
        group->setProperty("angle", groupAngle);
        group->applyRotation(0);
        // Measured while the children still sit in the turned group. After ungroup() their parent
        // is the canvas, so the same page place has to come from their own left, top and angle
        // alone.
        const PagePlace a = pagePlace(kest.find(0, {group->id(), "a"}));
        const PagePlace b = pagePlace(kest.find(0, {group->id(), "b"}));
        const QString before = kest.story->frames()[0]->serialize("json");
        kest.editor->ungroup(group);
        for (const auto &[id, expected] : {std::pair{QStringLiteral("a"), a}, std::pair{QStringLiteral("b"), b}}) {
            auto child = kest.find(0, {id});
            QCOMPARE(child->parent(), kest.canvasOf(0));
            const PagePlace after = pagePlace(child);
            // The places pass through sines and cosines, so they are compared with a small
            // tolerance. The undo further down gets none and must restore the serialized frame
            // exactly.
            QVERIFY2(std::abs(after.x - expected.x) < 1e-6 && std::abs(after.y - expected.y) < 1e-6,
                     qPrintable(QStringLiteral("%1 moved to %2,%3 from %4,%5")
                                    .arg(id).arg(after.x).arg(after.y).arg(expected.x).arg(expected.y)));
            // The remainder makes angles a full turn apart count as equal: -120 + 10 = -110 and a
            // stored 250 differ by 360, which leaves 0.
            QVERIFY(std::abs(std::remainder(after.angle - expected.angle, 360.0)) < 1e-9);
        }
        kest.editor->undo();
        QCOMPARE(kest.story->frames()[0]->serialize("json"), before);
    }

    void clearAndRedrawTheEditedGroup()
    {
        const QStringList before = kest.storedForms();
        kest.editor->clearGroup(kest.canvasOf(0));
        QVERIFY(kest.childIds(0).isEmpty());
        QVERIFY(kest.childIds(2).isEmpty());
        kest.editor->undo();
        QCOMPARE(kest.storedForms(), before);
        kest.view->clear();
        kest.editor->redrawCurrentGroup();
        QVERIFY(kest.childIds(0).isEmpty());
        QVERIFY(kest.view->calls.contains("renderAsRedraw:Canvas"));
        QCOMPARE(kest.view->calls.last(), QStringLiteral("applyRedrawBitmapToGroup:Canvas"));
        QVERIFY(events.contains("EditorGroupCleared:Canvas"));
    }

    void selection()
    {
        auto a = kest.find(0, {"a"});
        kest.editor->select(a);
        kest.editor->select(a);
        // This box belongs to no frame, so selecting it must neither change the selection nor send
        // an event. Selecting a twice likewise sends only one.
        kest.editor->select(KestFixture::box("stray", 1, 1));
        QCOMPARE(kest.editor->selected().size(), size_t(1));
        QCOMPARE(events, QStringList({"EditorComponentSelect:a"}));
        QCOMPARE(kest.view->count("redrawOverlays") >= 2, true);
        kest.editor->clearSelection();
        kest.editor->clearSelection();
        QCOMPARE(events, QStringList({"EditorComponentSelect:a", "EditorComponentSelect:"}));
        // A later frame's copy selects this frame's instance.
        kest.editor->select(kest.find(2, {"b"}));
        QCOMPARE(kest.editor->selected().front(), kest.find(0, {"b"}));
    }

    void pasteCentresTheCopiesUnderNewIds()
    {
        place(0, "a", 10, 10, 20, 20);
        place(0, "b", 50, 30, 20, 20);
        kest.editor->copy({kest.find(0, {"a"}), kest.find(0, {"b"})});
        kest.editor->paste();
        // Each pasted component makes its own history entry, so undoing this paste takes two
        // steps.
        QCOMPARE(kest.editor->executionStack().size(), size_t(2));
        const QStringList ids = kest.childIds(0);
        QCOMPARE(ids.size(), 5);
        QVERIFY(!QStringList({"a", "b", "c"}).contains(ids[3]));
        QVERIFY(ids[3] != ids[4]);
        // The copies' joint box is 60 by 40, so its corner goes to ((600 - 60) / 2, (600 - 40) /
        // 2) = (270, 280). The second copy keeps its offset of (40, 20) from the first and lands
        // at (310, 300).
        expectBox(kest.find(0, {ids[3]}), 270, 280, 20, 20);
        expectBox(kest.find(0, {ids[4]}), 310, 300, 20, 20);
        QCOMPARE(kest.childIds(2), ids);
        kest.editor->paste();
        QCOMPARE(kest.childIds(0).size(), 7);
        QCOMPARE(Clipboard::Instance().size(), 2);
    }

    void pastedShapesAreNamedAfterTheirShape()
    {
        auto shape = std::make_shared<ShapeComponent>();
        shape->setProperty("name", "Star");
        shape->create();
        shape->setProperty("width", 40);
        shape->setProperty("height", 40);
        kest.editor->copy({shape});
        kest.editor->paste();
        const QString id = kest.childIds(0).last();
        QVERIFY2(id.startsWith("Star") && id != shape->id(), qPrintable(id));
    }

    void pastedPicturesJoinTheKestsAssets()
    {
        kest.story->setProperty("assets", Value::list({Value::record({{"uid", "MINE"}})}));
        auto picture = std::make_shared<Image>();
        picture->create();
        picture->setProperty("source", "OTHER-KEST-PICTURE");
        picture->setProperty("width", 10);
        picture->setProperty("height", 10);
        auto holder = std::make_shared<Group>();
        holder->create();
        // The picture sits inside a group, so paste() has to look through nested children for
        // assets. Pasting twice must still list its uid once, after the asset already there.
        holder->addChildComponent(picture);
        kest.editor->copy({holder});
        kest.editor->paste();
        kest.editor->paste();
        QStringList uids;
        for (const auto &asset : kest.story->assets())
            uids << asset->uid();
        QCOMPARE(uids, QStringList({"MINE", "OTHER-KEST-PICTURE"}));
    }

    void layerMoves()
    {
        auto a = kest.find(0, {"a"});
        kest.editor->sendToFront(a);
        QCOMPARE(kest.childIds(0), QStringList({"b", "c", "a"}));
        // b is already at the bottom, so the order stays the same, but the call still makes a
        // history entry. The loop of five undos below counts on that.
        kest.editor->sendBackward(kest.find(0, {"b"}));
        QCOMPARE(kest.childIds(0), QStringList({"b", "c", "a"}));
        QCOMPARE(kest.editor->executionStack().size(), size_t(2));
        kest.editor->sendForward(kest.find(0, {"b"}));
        kest.editor->sendToBack(kest.find(0, {"a"}));
        QCOMPARE(kest.childIds(0), QStringList({"a", "c", "b"}));
        QCOMPARE(kest.childIds(2), QStringList({"a", "c", "b"}));
        kest.editor->removeComponent(kest.find(0, {"c"}));
        QCOMPARE(kest.childIds(1), QStringList({"a", "b"}));
        for (int i = 0; i < 5; ++i)
            kest.editor->undo();
        QCOMPARE(kest.childIds(0), QStringList({"a", "b", "c"}));
        QCOMPARE(kest.childIds(1), QStringList({"a", "b", "c"}));
    }

    void addingAShape()
    {
        auto shape = std::make_shared<ShapeComponent>();
        shape->setProperty("name", "Star");
        shape->create();
        shape->setProperty("width", 200);
        shape->setProperty("height", 100);
        kest.editor->addShape(shape, "Star");
        auto added = kest.find(0, {shape->id()});
        QVERIFY(added && added != shape);
        // The shape is scaled from 200 to 300, half the page, and its height by the same 1.5 to
        // 150. The place follows from those figures: (600 - 300) / 2 = 150 and (600 - 150) / 2 =
        // 225. The extra 0.1 appears in the width alone.
        QCOMPARE(added->width(), 300.1);
        QCOMPARE(added->height(), 150.0);
        QCOMPARE(added->left(), 150.0);
        QCOMPARE(added->top(), 225.0);
        QCOMPARE(kest.editor->currentShapeName(), QStringLiteral("Star"));
        QCOMPARE(kest.editor->selected().front(), added);
        QCOMPARE(kest.editor->currentTool()->name(), Tool::SELECTOR_TOOL);
        QVERIFY(kest.find(1, {shape->id()}));
    }

    void addingAShapeWithoutWidthChangesNothing()
    {
        auto shape = std::make_shared<ShapeComponent>();
        shape->setProperty("name", "Star");
        shape->create();
        // The height is scaled by the ratio to the width, and a width of 0 gives no such ratio.
        // The add must then leave every frame and the history untouched.
        shape->setProperty("width", 0);
        shape->setProperty("height", 100);
        const QStringList before = kest.storedForms();
        kest.editor->addShape(shape, "Star");
        QCOMPARE(kest.storedForms(), before);
        QVERIFY(kest.editor->executionStack().empty());
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this .cpp and not in a
// header.
QTEST_MAIN(TestEditorGroups)
#include "tst_editorgroups.moc"
