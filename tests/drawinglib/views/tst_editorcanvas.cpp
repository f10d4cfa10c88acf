/*
 * Drives the editor's canvas view through a fixture whose clock is moved by hand, so each delayed
 * step of opening, zooming and fading can be stopped at or run past. A test opens the editor,
 * advances the clock, acts through commands, taps or group changes, then reads positions, opacity,
 * history stacks or the log. Expected geometry is worked out from a page of 600 x 600 centred in a
 * host 94 units lower than the screen. The story, player, editor and view are shared through the
 * fixture and rebuilt for every test and every data row.
 */
#include "CanvasFixture.h"

#include "applib/application/views/bars/AppBar.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/application/views/controls/IconImage.h"
#include "drawinglib/tools/Tool.h"
#include "drawinglib/commands/PropertyCommand.h"
#include "drawinglib/common/PropertyNames.h"
#include "platform/display/Sprite.h"

#include <QtTest>

using namespace kestro;

namespace {

// An editor screen's bars as the hook builds them, counting how often the
// canvas closes their sub-bars.
class CountingBar : public AppBar {
public:
    using AppBar::AppBar;
    // Both counts run from the bar's construction, so a test that wants the effect of one gesture
    // has to take the value before it.
    int cleared = 0;
    int updated = 0;
    void clearBars() override
    {
        ++cleared;
        AppBar::clearBars();
    }
    void updateButtons(AppButton *button = nullptr) override
    {
        ++updated;
        AppBar::updateButtons(button);
    }
};

// Puts counting bars in place of the real ones through the view's own hook, so the canvas drives
// them exactly as it would an editor screen's.
class BarsEditorView : public EditorView {
public:
    using EditorView::EditorView;

protected:
    void buildAppBars() override
    {
        auto edit = std::make_shared<CountingBar>(controller());
        auto context = std::make_shared<CountingBar>(controller());
        auto frames = std::make_shared<CountingBar>(controller());
        for (const auto &bar : {edit, context, frames})
            addChild(bar);
        // The bars are already children of the view when they are handed over as the edit, context
        // and frame bar, in that order.
        setAppBars(edit, context, frames);
    }
};

// The object's bounding rectangle in the view's units, with the canvas scale and scroll included.
// For a turned object this is the upright box round it, so the turned mask is checked by its
// corners instead.
QRectF inView(const EditorView &view, const DisplayObject &object)
{
    return object.getRect(&view);
}

} // namespace

class TestEditorCanvas : public QObject {
    Q_OBJECT
    CanvasFixture c;

    // Disposes the editor first, while all its partners still exist, and then gives up the
    // fixture's pointers from the view down to the story. The view's weak pointer can expire
    // afterwards only if nothing else, such as a pending timer, still owns it.
    void closeAndDrop()
    {
        c.editor->dispose();
        c.view.reset();
        c.editor.reset();
        c.player.reset();
        c.story.reset();
    }

private Q_SLOTS:
    void init() { c.setUp(); }
    void cleanup() { c.tearDown(); }

    // The editor puts its canvas over the main view, hidden on black until
    // the start-up is through, and takes it away when it is disposed.
    void opensOverTheMainViewAndCloses()
    {
        // Marks the end of the log before opening, so that an entry left by an earlier test can't
        // satisfy the search below.
        const size_t mark = CanvasFixture::logMark();
        c.open();
        QCOMPARE(c.view->parent(), c.main.get());
        QCOMPARE(c.view->viewWidth(), 750.0);
        QCOMPARE(c.view->viewHeight(), 1314.0);
        QVERIFY(!c.view->visible());
        DisplayObject *backdrop = c.main->getChildByName(QStringLiteral("EditorBackdrop"));
        QVERIFY(backdrop);
        // The backdrop lies directly beneath the view, with no other child between them.
        QCOMPARE(c.main->getChildIndex(backdrop) + 1, c.main->getChildIndex(c.view.get()));
        bool built = false;
        for (size_t i = mark; i < Logger::Instance().entries().size(); ++i)
            built = built || Logger::Instance().entries()[i].message == QLatin1String("EditorView built");
        QVERIFY(built);

        // The tool and the group are already set at 75 ms, while the view is still hidden. Two
        // more milliseconds show it partly faded in over the backdrop, and at 117 ms the fade is
        // complete and the backdrop gone.
        c.f.clock->advance(75);
        QVERIFY(!c.view->visible());
        QCOMPARE(c.editor->currentTool()->name(), QStringLiteral("SelectorTool"));
        QCOMPARE(c.editor->currentGroup()->id(), QStringLiteral("Canvas"));
        c.f.clock->advance(2);
        QVERIFY(c.view->visible());
        QVERIFY(c.view->alpha() < 1);
        QVERIFY(c.main->getChildByName(QStringLiteral("EditorBackdrop")));
        c.f.clock->advance(40);
        QCOMPARE(c.view->alpha(), 1.0);
        QVERIFY(!c.main->getChildByName(QStringLiteral("EditorBackdrop")));

        c.editor->dispose();
        QVERIFY(!c.view->parent());
        // The fixture still holds the view here, so its disposed state can be read after it has
        // left the main view.
        QVERIFY(c.view->isDisposed());
        QVERIFY(!c.player->canvas()->stage());
    }

    // Every frame's Shell takes the host's size and colour and its Base is
    // centred in it, in the frames' models and so in what is stored.
    void layoutInEveryFrame_data()
    {
        QTest::addColumn<double>("screenWidth");
        QTest::addColumn<double>("screenHeight");
        QTest::addColumn<double>("hostHeight");
        QTest::addColumn<double>("baseLeft");
        QTest::addColumn<double>("baseTop");
        // The host is 94 lower than the screen, 1314 - 94 = 1220, and the page is 600 square: (750
        // - 600) / 2 = 75 and (1220 - 600) / 2 = 310. Odd sizes keep their half units, and a
        // screen of 500 gives a negative left, (500 - 600) / 2 = -50.
        QTest::newRow("design size") << 750.0 << 1314.0 << 1220.0 << 75.0 << 310.0;
        QTest::newRow("odd host") << 751.0 << 1315.0 << 1221.0 << 75.5 << 310.5;
        QTest::newRow("page wider than the host") << 500.0 << 900.0 << 806.0 << -50.0 << 103.0;
    }
    void layoutInEveryFrame()
    {
        QFETCH(double, screenWidth);
        QFETCH(double, screenHeight);
        QFETCH(double, hostHeight);
        QFETCH(double, baseLeft);
        QFETCH(double, baseTop);
        // init() has already set up the default screen size, so that fixture is taken down before
        // one with the row's size is built.
        c.tearDown();
        c.setUp(screenWidth, screenHeight);
        c.openSettled();
        QCOMPARE(c.view->playerCanvas()->componentWidth(), screenWidth);
        QCOMPARE(c.view->playerCanvas()->componentHeight(), hostHeight);
        for (int i = 0; i < 3; ++i) {
            // Each frame is written to JSON and read into a fresh Frame, so the checks see what
            // would be stored and not merely the live display. All three frames are checked,
            // including those not on show.
            Frame stored;
            QVERIFY(stored.build(c.story->frames()[size_t(i)]->serialize(QStringLiteral("json")),
                                 QStringLiteral("json")));
            auto shell = std::dynamic_pointer_cast<Group>(stored.components().front());
            QVERIFY(shell);
            QCOMPARE(shell->id(), QStringLiteral("Shell"));
            QCOMPARE(shell->left(), 0.0);
            QCOMPARE(shell->top(), 0.0);
            QCOMPARE(shell->width(), screenWidth);
            QCOMPARE(shell->height(), hostHeight);
            QCOMPARE(shell->getProperty(PropertyNames::GROUP_BACKGROUND_COLOR).toString(), QStringLiteral("0x6faece"));
            auto base = shell->getChildComponentAtIndex(0);
            QCOMPARE(base->id(), QStringLiteral("Base"));
            QCOMPARE(base->left(), baseLeft);
            QCOMPARE(base->top(), baseTop);
        }
    }

    // Opening zooms the page to 55 % of the host's height and centres it:
    // the vertical scroll is set before the horizontal, and the mask strips
    // lie round the page, the border just outside it.
    void zoomAndCentringOnOpening()
    {
        QStringList order;
        // Opened without settling, because the listeners have to be in place before the delayed
        // centring sets the scrolls.
        c.open();
        // The listener copies the type, since the loop's reference doesn't outlive the loop while
        // the events arrive later.
        for (const QString &type : {ScrollContainer::VERTICAL_SCROLL, ScrollContainer::HORIZONTAL_SCROLL})
            c.view->playerCanvas()->addEventListener(type, [&order, type](Event &) { order << type; });
        c.f.clock->advance(CanvasFixture::SETTLE_MS);
        // 55 % of 1220 is 671, and 671 / 600 = 1.118 becomes 1.12 at two decimals. The shell is
        // then 840 x 1366.4, for which exact centring would scroll by 45 and 73.2; the expected
        // scrolls lie within a unit of that.
        QCOMPARE(c.scale(), 1.12);
        QCOMPARE(c.hScroll(), 46.0);
        QCOMPARE(c.vScroll(), 74.0);
        // Fails here if no scroll was reported, before first() and last() are called on an empty
        // list.
        QVERIFY(order.indexOf(ScrollContainer::VERTICAL_SCROLL) >= 0);
        QCOMPARE(order.first(), ScrollContainer::VERTICAL_SCROLL);
        QCOMPARE(order.last(), ScrollContainer::HORIZONTAL_SCROLL);

        // The page's square on the screen, centred to within a unit.
        const QRectF page = c.editor->canvasGroup()->displayObject()->getRect(c.view.get());
        // Compares opposite margins: 38 on the left against 40 on the right. A difference of 2
        // means the page is 1 unit off centre.
        QVERIFY(qAbs(page.left() - (750 - page.right())) <= 2);
        QVERIFY(qAbs(page.top() - (1220 - page.bottom())) <= 2);

        const std::vector<Sprite *> strips = c.view->maskStrips();
        QCOMPARE(int(strips.size()), 4);
        // The page's corner on the screen is its place in the shell times the scale, less the
        // scroll: 84 - 46 = 38 and 347.2 - 74 = 273.2. Its side is 600 * 1.12 = 672. The strips
        // reach 800 units beyond that to cover the surroundings.
        const double x = 75 * 1.12 - 46, y = 310 * 1.12 - 74, w = 672, h = 672;
        const QRectF bottom = inView(*c.view, *strips[1]);
        QCOMPARE(bottom, QRectF(x - 800, y + h, w + 1600, h + 800));
        QCOMPARE(inView(*c.view, *strips[2]), QRectF(x - 800, y, 800, h));
        QCOMPARE(inView(*c.view, *strips[3]), QRectF(x + w, y, w + 800, h));
        // The top strip carries the border round the page.
        QCOMPARE(inView(*c.view, *strips[0]), QRectF(x - 800, y - h - 800, w + 1600, h + 800 + h + 4));
        // Strips above the host, in the order right, left, bottom, top.
        const int host = c.view->getChildIndex(c.view->playerCanvas());
        // The list runs top, bottom, left, right while the stacking runs the other way, so the top
        // strip with its border ends up uppermost.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(c.view->getChildIndex(strips[size_t(3 - i)]), host + 1 + i);
        for (Sprite *strip : strips) {
            QVERIFY(!strip->mouseEnabled());
        }
    }

    void directZoom_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("horizontal");
        QTest::addColumn<double>("vertical");
        // 300 x 240: the width rule, 412 / 300.
        QTest::newRow("wide group") << "A" << 1.37 << 0.0 << 63.0;
        // 160 x 200: the height rule, 671 / 200.
        QTest::newRow("tall group") << "B" << 3.36 << 1423.0 << 1877.0;
        // Its longer side is over 55 % of the host's height: scale 1, no scroll.
        QTest::newRow("larger than the share") << "Shell" << 1.0 << 0.0 << 0.0;
    }
    void directZoom()
    {
        QFETCH(QString, target);
        QFETCH(double, scale);
        QFETCH(double, horizontal);
        QFETCH(double, vertical);
        c.openSettled();
        std::shared_ptr<Component> component =
            target == QLatin1String("Shell") ? std::shared_ptr<Component>(c.editor->shellGroup()) : c.find({target});
        c.view->zoomToComponent(component);
        // The scale is in force as soon as the call returns; the scrolls are read only after the
        // clock has moved on.
        QCOMPARE(c.scale(), scale);
        c.f.clock->advance(10);
        QCOMPARE(c.hScroll(), horizontal);
        QCOMPARE(c.vScroll(), vertical);
    }

    // A component 0 wide and 0 high has no scale of its own: the canvas keeps its own.
    void zoomToASizelessComponent()
    {
        c.openSettled();
        auto dot = CanvasFixture::box(QStringLiteral("dot"), 10, 10, 0, 0, 0);
        c.editor->addCommand(c.editor->componentCommand(QStringLiteral("ComponentAdd"), dot, c.editor->canvasGroup()));
        c.f.clock->advance(CanvasFixture::SETTLE_MS);
        const double before = c.scale();
        // A scale derived from a size of 0 would divide by zero, and an infinite or undefined
        // result would spread into the scrolls and the mask. The finite checks below therefore run
        // after the delayed steps too.
        c.view->zoomToComponent(c.find({"dot"}));
        QCOMPARE(c.scale(), before);
        c.f.clock->advance(30);
        QVERIFY(std::isfinite(c.hScroll()));
        QVERIFY(std::isfinite(c.vScroll()));
        QVERIFY(std::isfinite(c.view->maskStrips().front()->x()));
    }

    // Entering A fades its siblings and takes their presses; entering G
    // within A fades G's, and A's come back on the same change; leaving
    // restores one level. Neither history stack changes.
    void enterAndLeaveGroups()
    {
        c.openSettled();
        // One entry on each stack.
        auto b = c.find({"B"});
        // Two changes and one undo leave one entry to undo and one to redo. Entering a group must
        // neither add to the first stack nor clear the second, which a new command would do.
        c.editor->addCommand(c.editor->propertyCommand(b, PropertyNames::TOP, 300.0, b->top()));
        c.editor->addCommand(c.editor->propertyCommand(b, PropertyNames::TOP, 310.0, 300.0));
        c.editor->undo();
        c.f.clock->advance(CanvasFixture::SETTLE_MS);
        QCOMPARE(int(c.editor->executionStack().size()), 1);
        QCOMPARE(int(c.editor->redoStack().size()), 1);

        const auto alpha = [this](const QStringList &ids) { return c.find(ids)->displayObject()->alpha(); };
        // Takes the object hit at the component's place on the stage and walks up its parents.
        // Meeting the component's own display object counts as a hit; if an overlay comes first,
        // the component it belongs to decides.
        const auto takesPresses = [this](const QStringList &ids) {
            const auto shown = c.find(ids)->displayObject();
            DisplayObject *under = c.f.stage->objectUnderPoint(c.onStage(c.find(ids)));
            for (DisplayObject *at = under; at; at = at->parent()) {
                if (at == shown.get())
                    return true;
                if (auto *overlay = dynamic_cast<Overlay *>(at))
                    return overlay->getComponent() == c.find(ids);
            }
            return false;
        };
        QCOMPARE(alpha({"B"}), 1.0);
        // Reads the flags alone, without asking what lies on top at that point.
        const auto pressable = [this](const QStringList &ids) {
            const auto shown = c.find(ids)->displayObject();
            return shown->mouseEnabled() && shown->asContainer()->mouseChildren();
        };

        c.enter({"A"});
        QCOMPARE(c.editor->currentGroup()->id(), QStringLiteral("A"));
        QCOMPARE(alpha({"B"}), EditorView::EDIT_GROUP_BACKGROUND_ALPHA);
        QVERIFY(!takesPresses({"B"}));
        QVERIFY(!pressable({"B"}));
        QCOMPARE(alpha({"A", "G"}), 1.0);
        QCOMPARE(alpha({"A", "G2"}), 1.0);

        c.enter({"A", "G"});
        QCOMPARE(alpha({"A", "G2"}), EditorView::EDIT_GROUP_BACKGROUND_ALPHA);
        QVERIFY(!takesPresses({"A", "G2"}));
        // Just one level is faded at a time: with G being edited, G2 is dimmed, while B, a level
        // further out, is back at full opacity. Leaving G turns this round again.
        QCOMPARE(alpha({"B"}), 1.0);
        QVERIFY(pressable({"B"}));

        c.editor->editParentGroup();
        c.f.clock->advance(CanvasFixture::SETTLE_MS);
        QCOMPARE(c.editor->currentGroup()->id(), QStringLiteral("A"));
        QCOMPARE(alpha({"A", "G2"}), 1.0);
        QCOMPARE(alpha({"A", "G"}), 1.0);
        QVERIFY(pressable({"A", "G2"}));
        QCOMPARE(alpha({"B"}), EditorView::EDIT_GROUP_BACKGROUND_ALPHA);
        QVERIFY(!pressable({"B"}));

        c.editor->editParentGroup();
        c.f.clock->advance(CanvasFixture::SETTLE_MS);
        QCOMPARE(c.editor->currentGroup()->id(), QStringLiteral("Canvas"));
        QCOMPARE(alpha({"B"}), 1.0);
        QVERIFY(takesPresses({"B"}));
        QCOMPARE(int(c.editor->executionStack().size()), 1);
        QCOMPARE(int(c.editor->redoStack().size()), 1);
    }

    // The mask follows the edited group, and a locked drawing of the group
    // brings back the recorded scale and scroll.
    void maskFollowsTheEditedGroup()
    {
        c.openSettled();
        c.enter({"A"});
        auto a = c.find({"A"});
        const QPointF origin = c.view->globalToLocal(a->displayObject()->localToGlobal(QPointF(0, 0)));
        // The mask is drawn with the scaled size cut to whole units, so the expected size is cut
        // in the same way.
        const double w = std::trunc(a->width() * c.scale()), h = std::trunc(a->height() * c.scale());
        Sprite *left = c.view->maskStrips()[2];
        QCOMPARE(inView(*c.view, *left), QRectF(origin.x() - 800, origin.y(), 800, h));
        QCOMPARE(inView(*c.view, *c.view->maskStrips()[3]).left(), origin.x() + w);

        // While playing the mask is opaque: it is drawn again at the new opacity.
        QVERIFY(c.f.shot(750, 1314).pixelColor(10, 10) != QColor(Qt::black));
        // Setting the opacity is followed by a redraw, as the strips are drawn with it. The pixel
        // near the corner lies outside the group and turns black once the mask is opaque.
        c.view->setMaskAlpha(1);
        c.view->redrawMask();
        QCOMPARE(c.f.shot(750, 1314).pixelColor(10, 10), QColor(Qt::black));
        c.view->setMaskAlpha(EditorView::MASK_ALPHA);
        c.view->redrawMask();

        const double scale = c.scale(), hs = c.hScroll(), vs = c.vScroll();
        c.view->setLockZoom(true);
        // Disturbs all three values after the lock, so that drawing the group has something to
        // bring back.
        c.editor->setCurrentScale(2);
        c.view->setHorizontalScrollPosition(5);
        c.view->setVerticalScrollPosition(7);
        c.view->drawEditGroup(c.editor->currentGroup());
        QCOMPARE(c.scale(), scale);
        QCOMPARE(c.hScroll(), hs);
        QCOMPARE(c.vScroll(), vs);
    }

    // A turned group: the strips and the border lie along its turned edges.
    void maskOfATurnedGroup()
    {
        c.openSettled();
        auto b = c.find({"B"});
        c.editor->addCommand(c.editor->propertyCommand(b, QStringLiteral("rawAngle"), 30.0, 0.0));
        c.f.clock->advance(CanvasFixture::SETTLE_MS);
        QCOMPARE(c.find({"B"})->angle(), 30.0);
        c.enter({"B"});
        auto group = c.find({"B"});
        const auto shown = group->displayObject();
        // The strips are drawn in scaled units and the group's corners are given in its own, so
        // both are compared as points on the stage. Cutting to whole units loses less than one
        // unit, which the tolerance of 1.5 allows for.
        const double w = std::trunc(group->width() * c.scale()), h = std::trunc(group->height() * c.scale());
        Sprite *left = c.view->maskStrips()[2];
        Sprite *right = c.view->maskStrips()[3];
        const auto close = [](QPointF a, QPointF b) { return QLineF(a, b).length() < 1.5; };
        // The left strip's right edge runs down the group's left edge, the
        // right strip's left edge down its right edge.
        const QPointF topLeft = shown->localToGlobal(QPointF(0, 0));
        const QPointF bottomLeft = shown->localToGlobal(QPointF(0, group->height()));
        const QPointF topRight = shown->localToGlobal(QPointF(group->width(), 0));
        QVERIFY(close(left->localToGlobal(QPointF(0, 0)), topLeft));
        QVERIFY(close(left->localToGlobal(QPointF(0, h)), bottomLeft));
        QVERIFY(close(right->localToGlobal(QPointF(w, 0)), topRight));
        QCOMPARE(left->rotation(), 30.0);
    }

    void historyButtons()
    {
        c.openSettled();
        AppButton *undo = c.view->undoButton();
        AppButton *redo = c.view->redoButton();
        QVERIFY(undo && redo);
        QVERIFY(!undo->visible());
        QVERIFY(!redo->visible());
        QCOMPARE(undo->componentWidth(), 125.0);
        // Each button is 125 wide and hangs over its edge of the screen: undo spans -80.5 to 44.5
        // and redo starts at 705.5, so 44.5 units of each can be seen. The icons are shifted 30
        // towards the visible side.
        QCOMPARE(undo->x(), -125 / 2.0 - 18);
        QCOMPARE(redo->x(), 750 - 125 / 2.0 + 18);
        QCOMPARE(undo->y() + 125 / 2.0, 1314 / 2.0 - 25);
        QCOMPARE(undo->image()->componentWidth(), 125 / 2.0 + 10);
        QCOMPARE(undo->image()->x(), 125 / 2.0 - (125 / 2.0 + 10) / 2 + 30);
        QCOMPARE(redo->image()->x(), 125 / 2.0 - (125 / 2.0 + 10) / 2 - 30);

        auto b = c.find({"B"});
        c.editor->addCommand(c.editor->propertyCommand(b, PropertyNames::TOP, 300.0, b->top()));
        QVERIFY(undo->visible());
        QVERIFY(!redo->visible());
        const double middle = 1314 / 2.0 - 25;
        // The taps at x 20 and x 730 fall on the visible parts of undo and redo. Undo brings the
        // top back from 300 to 330, and redo sets it to 300 again.
        c.f.tap(QPointF(20, middle));
        c.f.clock->advance(CanvasFixture::SETTLE_MS);
        QVERIFY(c.editor->executionStack().empty());
        QVERIFY(!undo->visible());
        QVERIFY(redo->visible());
        QCOMPARE(c.find({"B"})->top(), 330.0);
        c.f.tap(QPointF(730, middle));
        c.f.clock->advance(CanvasFixture::SETTLE_MS);
        QVERIFY(undo->visible());
        QVERIFY(!redo->visible());
        QCOMPARE(c.find({"B"})->top(), 300.0);
    }

    // The screen's bars: built in the hook, reached class-wide until their
    // view goes, and their sub-bars closed by every press and release on the canvas.
    void barsOfTheScreen()
    {
        // Builds by hand what the fixture otherwise opens, because the view class with the
        // counting bars has to be installed before the editor starts editing.
        c.story = std::make_shared<Story>();
        c.story->create(3);
        for (int i = 0; i < 3; ++i)
            CanvasFixture::fillFrame(c.canvasOf(i), i);
        c.player = std::make_shared<ComponentPlayer>(c.story);
        c.editor = std::make_shared<EditorController>(c.story, c.player);
        EditorView::installOn<BarsEditorView>(*c.editor);
        c.editor->registerView(c.main);
        c.editor->edit();
        c.view = std::dynamic_pointer_cast<EditorView>(c.editor->editorView());
        c.f.clock->advance(CanvasFixture::SETTLE_MS);
        auto *edit = dynamic_cast<CountingBar *>(c.view->editAppBar().get());
        auto *context = dynamic_cast<CountingBar *>(c.view->contextAppBar().get());
        QVERIFY(edit && context && c.view->frameAppBar());
        QCOMPARE(EditorView::lastEditAppBar().get(), edit);
        QCOMPARE(EditorView::lastContextAppBar().get(), context);
        // Bars before the history buttons.
        QVERIFY(c.view->getChildIndex(edit) < c.view->getChildIndex(c.view->undoButton()));
        const int before = edit->cleared;
        c.f.press(QPointF(300, 200));
        c.f.release(QPointF(300, 200));
        // One press and one release close the sub-bars at least once each, hence at least two more
        // calls.
        QVERIFY(edit->cleared >= before + 2);
        QVERIFY(context->cleared >= before + 2);
        // No earlier count is taken here: two updates is the total since the bar was built,
        // opening included.
        QCOMPARE(edit->updated, 2);
        QCOMPARE(context->updated, 2);

        c.editor->dispose();
        // The class-wide pointers are cleared by the disposal itself, although the fixture still
        // holds the view.
        QVERIFY(!EditorView::lastEditAppBar());
        QVERIFY(!EditorView::lastContextAppBar());
    }

    // Closed at each pending step of the start-up, the zoom, the group
    // subscriptions, a hold and the chooser: nothing is touched afterwards,
    // whether the objects stay or go.
    void closedAtEachPendingStep_data()
    {
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("pending");
        QTest::addColumn<bool>("drop");
        // Every moment is tried twice: kept objects show whether late steps still act on a
        // disposed view, and dropped ones whether something still owns it.
        for (bool drop : {false, true}) {
            const char *how = drop ? "dropped" : "kept";
            QTest::addRow("before the first step, %s", how) << 0 << QString() << drop;
            QTest::addRow("before the showing, %s", how) << 1 << QString() << drop;
            QTest::addRow("before the centring, %s", how) << 5 << QString() << drop;
            QTest::addRow("before the mask, %s", how) << 12 << QString() << drop;
            QTest::addRow("while fading in, %s", how) << 80 << QString() << drop;
            QTest::addRow("with unfades armed, %s", how) << 300 << QString() << drop;
            QTest::addRow("while a group is entered, %s", how) << 400 << QStringLiteral("enter") << drop;
            QTest::addRow("while held, %s", how) << 400 << QStringLiteral("hold") << drop;
            QTest::addRow("with the chooser open, %s", how) << 400 << QStringLiteral("chooser") << drop;
        }
    }
    void closedAtEachPendingStep()
    {
        QFETCH(int, after);
        QFETCH(QString, pending);
        QFETCH(bool, drop);
        c.open();
        c.f.clock->advance(after);
        if (pending == QLatin1String("enter")) {
            c.editor->editGroup(c.groupAt({"A"}));
            // Stops 5 ms into the group change, well short of settling, so its delayed steps are
            // still outstanding at the close.
            c.f.clock->advance(5);
        } else if (pending == QLatin1String("hold") || pending == QLatin1String("chooser")) {
            const QPointF at = c.onStage(c.editor->canvasGroup(), 0.9, 0.1);
            c.f.press(at);
            QVERIFY(c.view->isHoldPending());
            if (pending == QLatin1String("chooser")) {
                // The press is still down, so the hold runs its full time and opens the chooser;
                // without this wait the close comes while the hold is pending.
                c.f.clock->advance(1300);
                QVERIFY(c.view->getChildByName(QString()) || c.view->numChildren() > 0);
            }
        }
        std::weak_ptr<EditorView> view = c.view;
        const size_t mark = CanvasFixture::logMark();
        if (drop)
            closeAndDrop();
        else
            c.editor->dispose();
        // A late release and three more seconds give every leftover timer and listener its chance
        // to run. The log from the mark on must stay empty, and the main view must have no
        // children left.
        c.f.release(QPointF(10, 10));
        c.f.clock->advance(3000);
        if (drop) {
            QVERIFY(view.expired());
        } else {
            QVERIFY(!c.view->parent());
            QVERIFY(!c.view->isHoldPending());
        }
        QVERIFY(c.renderLog(mark).isEmpty());
        QVERIFY(!c.main->getChildByName(QStringLiteral("EditorBackdrop")));
        QCOMPARE(c.main->numChildren(), 0);
    }
};

QTEST_MAIN(TestEditorCanvas)
#include "tst_editorcanvas.moc"
