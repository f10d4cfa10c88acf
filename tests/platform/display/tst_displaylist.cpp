/*
 * Checks the display tree without pointer input: child lists and their events, transforms, bounds,
 * recorded drawing, hit tests, text layout and the revision counter. Each test builds its own
 * objects and shares no state with the others. A root may be a plain local Sprite, but whatever is
 * added as a child is held by a shared_ptr, since the parent shares ownership of it. Stages are
 * created only where being on one, or coordinates across it, matters.
 */
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"

#include <QtTest>

#include <cmath>
#include <stdexcept>

using namespace kestro;

namespace {

// The box stays at (0, 0), so its bounds run from 0 to w and 0 to h until a test moves it.
std::shared_ptr<Sprite> box(const QString &name, double w = 10, double h = 10)
{
    auto s = std::make_shared<Sprite>();
    s->setName(name);
    s->graphics().beginFill(0xFF0000);
    s->graphics().drawRect(0, 0, w, h);
    s->graphics().endFill();
    return s;
}

// The order is that of the child list, lowest first, so the last name is the child on top.
QStringList names(const DisplayObjectContainer &c)
{
    QStringList out;
    for (const auto &child : c.children())
        out << child->name();
    return out;
}

// The tolerance is absolute and per axis. It takes up the rounding that a rotation brings in,
// where a cosine of 90 degrees may not come out as exactly 0.
bool near(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
}

} // namespace

class TestDisplayList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void childOrderAndLookup()
    {
        Sprite root;
        auto a = box("a"), b = box("b"), c = box("c");
        root.addChild(a);
        root.addChild(b);
        // Inserting at 0 puts c beneath the others and moves a and b up by one.
        root.addChildAt(c, 0);
        QCOMPARE(names(root), QStringList({"c", "a", "b"}));
        QCOMPARE(root.getChildByName("a"), a.get());
        QCOMPARE(root.getChildByName("zz"), nullptr);
        QCOMPARE(root.getChildIndex(b.get()), 2);
        QCOMPARE(a->parent(), &root);

        // The index is the final place: c goes from 0 to 2, and a and b close the gap below it.
        root.setChildIndex(c.get(), 2);
        QCOMPARE(names(root), QStringList({"a", "b", "c"}));
        // Adding a child again moves it to the top.
        root.addChild(a);
        QCOMPARE(names(root), QStringList({"b", "c", "a"}));
        // Only the two named children trade places; c keeps index 1 between them.
        root.swapChildren(b.get(), a.get());
        QCOMPARE(names(root), QStringList({"a", "c", "b"}));

        QCOMPARE(root.removeChild(c.get()).get(), c.get());
        QCOMPARE(c->parent(), nullptr);
        // Removing an object that is not a child returns null and does not throw, unlike a bad
        // index in removeChildAt().
        QCOMPARE(root.removeChild(c.get()), nullptr);
        QCOMPARE(root.removeChildAt(0).get(), a.get());
        QCOMPARE(names(root), QStringList({"b"}));
        root.removeChildren();
        QCOMPARE(root.numChildren(), 0);
    }

    void reparentingAndContains()
    {
        Sprite one;
        auto two = std::make_shared<Sprite>();
        auto leaf = box("leaf");
        one.addChild(two);
        two->addChild(leaf);
        QVERIFY(one.contains(leaf.get()));
        // An object counts as containing itself, so a search for a strict descendant has to rule
        // that case out.
        QVERIFY(one.contains(&one));
        QVERIFY(!two->contains(&one));

        Sprite other;
        // No removeChild() is needed before this. addChild() takes the leaf out of its old parent,
        // so it is never in two lists.
        other.addChild(leaf);
        QCOMPARE(two->numChildren(), 0);
        QCOMPARE(leaf->parent(), &other);
        QVERIFY(!one.contains(leaf.get()));
    }

    // A wrong object gives invalid_argument and a wrong index gives out_of_range. The checks must
    // come before any change, as the last two comparisons demand.
    void childErrors()
    {
        auto outer = std::make_shared<Sprite>();
        auto inner = std::make_shared<Sprite>();
        outer->addChild(inner);
        // The outer sprite is already an ancestor of the inner one, so accepting it would close a
        // loop in the tree and in the shared ownership.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, inner->addChild(outer));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, inner->addChild(inner));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, inner->addChild(nullptr));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, outer->addChildAt(box("x"), 5));
        // With one child the only valid index is 0, so 1 is the first one out of range.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, outer->removeChildAt(1));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, outer->getChildAt(-1));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, outer->setChildIndex(box("y").get(), 0));
        // The failed calls changed nothing.
        QCOMPARE(outer->numChildren(), 1);
        QCOMPARE(inner->parent(), outer.get());
    }

    void addedAndStageEvents()
    {
        auto stage = std::make_shared<Stage>();
        auto group = std::make_shared<Sprite>();
        auto leaf = box("leaf");
        // The leaf joins the group before any listener exists, so its own "added" event is not in
        // the log.
        group->addChild(leaf);

        QStringList log;
        // The inner lambda copies who but refers to log, so the log has to outlive every object
        // that carries one of these listeners.
        auto record = [&log](const QString &who) {
            return [&log, who](Event &e) { log << who + ":" + e.type(); };
        };
        for (const char *type : {DisplayEvent::ADDED, DisplayEvent::REMOVED, DisplayEvent::ADDED_TO_STAGE,
                                 DisplayEvent::REMOVED_FROM_STAGE}) {
            group->addEventListener(QString::fromLatin1(type), record("group"));
            leaf->addEventListener(QString::fromLatin1(type), record("leaf"));
        }
        stage->addChild(group);
        // Only the group got a new parent, so only it reports "added". Both reached the stage, and
        // that news goes from the parent down to the child.
        QCOMPARE(log, QStringList({"group:added", "group:addedToStage", "leaf:addedToStage"}));
        QCOMPARE(leaf->stage(), stage.get());

        log.clear();
        auto other = std::make_shared<Sprite>();
        other->addChild(leaf);  // leaves the stage: "removed" bubbles to the old parent first
        // The group hears "removed" because that event bubbles, but not "removedFromStage", which
        // goes to the leaf alone. There is no "addedToStage", as the new parent is not on a stage.
        QCOMPARE(log, QStringList({"leaf:removed", "group:removed", "leaf:removedFromStage", "leaf:added"}));
        QCOMPARE(leaf->stage(), nullptr);

        log.clear();
        stage->removeChild(group.get());
        // The leaf has already left the group, so it gets nothing from this removal.
        QCOMPARE(log, QStringList({"group:removed", "group:removedFromStage"}));
    }

    void removeDuringRemovedEvent()
    {
        // A listener that takes the child elsewhere while it is being removed must not corrupt either list.
        Sprite a, b;
        auto leaf = box("leaf");
        a.addChild(leaf);
        leaf->addEventListener(DisplayEvent::REMOVED, [&](Event &) {
            // The event is sent while a is still the parent; otherwise this test would fail and
            // the leaf would never reach b. After the listener returns, a must not finish the
            // removal on a child that now belongs to b.
            if (leaf->parent() == &a)
                b.addChild(leaf);
        });
        a.removeChild(leaf.get());
        QCOMPARE(a.numChildren(), 0);
        QCOMPARE(b.numChildren(), 1);
        QCOMPARE(leaf->parent(), &b);
    }

    void transformsAndCoordinates()
    {
        auto stage = std::make_shared<Stage>();
        auto outer = std::make_shared<Sprite>();
        auto inner = std::make_shared<Sprite>();
        stage->addChild(outer);
        outer->addChild(inner);
        outer->setPosition(100, 50);
        outer->setScale(2);
        inner->setX(10);
        inner->setRotation(90);

        // inner's (5, 0) turns to (0, 5), moves to (10, 5), doubles to (20, 10), then to (120, 60).
        QVERIFY(near(inner->localToGlobal({5, 0}), {120, 60}));
        QVERIFY(near(inner->globalToLocal({120, 60}), {5, 0}));

        // The stage's own transform (the logical scale) counts too.
        stage->setScale(0.5);
        QVERIFY(near(inner->localToGlobal({5, 0}), {60, 30}));

        // Setting an object's own matrix takes it apart into position, rotation and scale again,
        // and the same values have to come out.
        inner->setTransformMatrix(inner->transformMatrix());
        QCOMPARE(inner->rotation(), 90.0);
        QCOMPARE(inner->x(), 10.0);
        QVERIFY(std::abs(inner->scaleX() - 1) < 1e-12);

        // QTransform applies the last call first: a point is scaled, then turned, then moved.
        QTransform flipped;
        flipped.translate(3, 4);
        flipped.rotate(-30);
        flipped.scale(2, -3);
        inner->setTransformMatrix(flipped);
        // The same matrix could be read as 150 degrees with scales -2 and 3. The test fixes the
        // reading in which the flip goes into scaleY and scaleX stays positive.
        QVERIFY(std::abs(inner->rotation() + 30) < 1e-9);
        QVERIFY(std::abs(inner->scaleX() - 2) < 1e-9);
        QVERIFY(std::abs(inner->scaleY() + 3) < 1e-9);
    }

    // Angles are kept above -180 and up to and including 180, by adding or taking away whole
    // turns: 270 - 360 = -90, and -190 + 360 = 170. The half turn has one form only, so -180 is
    // stored as 180.
    void rotationNormalised_data()
    {
        QTest::addColumn<double>("given");
        QTest::addColumn<double>("stored");
        QTest::newRow("in range") << 45.0 << 45.0;
        QTest::newRow("270") << 270.0 << -90.0;
        QTest::newRow("180") << 180.0 << 180.0;
        QTest::newRow("-180") << -180.0 << 180.0;
        QTest::newRow("720+10") << 730.0 << 10.0;
        QTest::newRow("-190") << -190.0 << 170.0;
    }
    void rotationNormalised()
    {
        QFETCH(double, given);
        QFETCH(double, stored);
        Sprite s;
        s.setRotation(given);
        QCOMPARE(s.rotation(), stored);
    }

    // The value given is kept as it is, and only effectiveAlpha() limits it to 0 to 1. Code that
    // reads alpha() back therefore sees what was set.
    void alphaStoredUnclamped()
    {
        Sprite s;
        s.setAlpha(1.75);
        QCOMPARE(s.alpha(), 1.75);
        QCOMPARE(s.effectiveAlpha(), 1.0);
        s.setAlpha(-0.5);
        QCOMPARE(s.alpha(), -0.5);
        QCOMPARE(s.effectiveAlpha(), 0.0);
        s.setAlpha(0.25);
        QCOMPARE(s.effectiveAlpha(), 0.25);
        // NaN fails every ordered comparison, so a simple range check can let it through. It has
        // to count as fully transparent.
        s.setAlpha(std::nan(""));
        QCOMPARE(s.effectiveAlpha(), 0.0);
    }

    void boundsWidthHeight()
    {
        Sprite root;
        auto group = std::make_shared<Sprite>();
        root.addChild(group);
        group->addChild(box("a", 20, 10));
        auto b = box("b", 10, 10);
        b->setPosition(30, 20);
        group->addChild(b);
        group->setPosition(5, 7);

        // The union of a, which ends at (20, 10), and b, which runs from (30, 20) to (40, 30). The
        // group's own position does not enter here, but shifts the next result by (5, 7).
        QCOMPARE(group->localBounds(), QRectF(0, 0, 40, 30));
        QCOMPARE(group->getBounds(&root), QRectF(5, 7, 40, 30));
        QCOMPARE(b->getBounds(group.get()), QRectF(30, 20, 10, 10));
        QCOMPARE(group->width(), 40.0);
        QCOMPARE(group->height(), 30.0);

        // Setting the size scales; the content stays as drawn.
        group->setWidth(80);
        // The new scale is the wanted width over the unscaled one, 80 / 40. The height works
        // alike: 15 / 30 = 0.5.
        QCOMPARE(group->scaleX(), 2.0);
        QCOMPARE(group->width(), 80.0);
        QCOMPARE(group->localBounds(), QRectF(0, 0, 40, 30));
        group->setHeight(15);
        QCOMPARE(group->scaleY(), 0.5);

        // A flipped object keeps its flip.
        group->setScaleX(-1);
        group->setWidth(20);
        QCOMPARE(group->scaleX(), -0.5);
        // Flipped about its origin at x = 5, the content reaches 20 to the left, from -15 to 5.
        QCOMPARE(group->getBounds(&root), QRectF(-15, 7, 20, 15));

        // Turned a quarter, width is the drawn height.
        auto turned = box("t", 20, 10);
        turned->setRotation(90);
        QVERIFY(std::abs(turned->width() - 10) < 1e-9);
        QVERIFY(std::abs(turned->height() - 20) < 1e-9);

        // Nothing drawn: no size, and setting one does nothing.
        Sprite empty;
        empty.setX(3);
        QCOMPARE(empty.width(), 0.0);
        // There is no width to divide by, so the scale has to stay at 1 and not become infinite.
        empty.setWidth(50);
        QCOMPARE(empty.scaleX(), 1.0);
        QCOMPARE(empty.getBounds(&root), QRectF(3, 0, 0, 0));
    }

    void strokeBoundsIncludeHalfTheLine()
    {
        Shape s;
        s.graphics().lineStyle(4, 0x000000);
        s.graphics().moveTo(10, 10);
        s.graphics().lineTo(30, 10);
        // Half of the line width of 4 is added on every side, at the ends too: x goes from 8 to 32
        // and y from 8 to 12.
        QCOMPARE(s.localBounds(), QRectF(8, 8, 24, 4));
    }

    // The strings are compared as exact text, so they fix the form as well as the order: colours
    // have six hex digits, 30.4 stays short, and arguments left out appear with their defaults, as
    // in "round,round". A single corner size is written twice.
    void recordedCommands()
    {
        Shape s;
        Graphics &g = s.graphics();
        g.lineStyle(4, 0xFF8000, 0.5);
        g.beginFill(0x00FF00, 0);
        g.moveTo(10, 20);
        g.lineTo(30.4, 40.6);
        g.curveTo(1, 2, 3, 4);
        g.endFill();
        g.drawRoundRect(0, 0, 100, 50, 30);
        g.drawCircle(5, 5, 2);
        g.lineStyle();
        // A gradient is 1638.4 long before its matrix is applied, so a box of that size gives a
        // scale of 1. The offsets are the centre of the box, 819.2.
        g.beginGradientFill({0xFF0000, 0x0000FF}, {1, 0.5}, {0, 255}, Graphics::createGradientBox(1638.4, 1638.4));
        g.drawEllipse(0, 0, 10, 20);
        QCOMPARE(g.commandStrings(),
                 QStringList({"lineStyle(4,0xFF8000,0.5,round,round)", "beginFill(0x00FF00,0)", "moveTo(10,20)",
                              "lineTo(30.4,40.6)", "curveTo(1,2,3,4)", "endFill()", "drawRoundRect(0,0,100,50,30,30)",
                              "drawCircle(5,5,2)", "lineStyle()",
                              "beginGradientFill(linear,[0xFF0000,0x0000FF],[1,0.5],[0,255],(1,0,0,1,819.2,819.2))",
                              "drawEllipse(0,0,10,20)"}));
        // Clearing drops the drawn area along with the commands, so the width falls back to 0.
        g.clear();
        QVERIFY(g.commandStrings().isEmpty());
        QCOMPARE(s.width(), 0.0);
    }

    // The box has its centre at (110, 70). Flat, the ends are half the width, 100, to either side.
    // After a quarter turn they are half the height, 50, above and below, so the gradient still
    // just spans the box.
    void gradientBox_data()
    {
        QTest::addColumn<double>("rotation");
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QPointF>("end");
        // Where the gradient's two ends land for a 200 by 100 box at (10, 20).
        QTest::newRow("flat") << 0.0 << QPointF(10, 70) << QPointF(210, 70);
        QTest::newRow("quarter") << M_PI / 2 << QPointF(110, 20) << QPointF(110, 120);
    }
    void gradientBox()
    {
        QFETCH(double, rotation);
        QFETCH(QPointF, start);
        QFETCH(QPointF, end);
        // The gradient's own ends are at -819.2 and 819.2 on its x axis, and the matrix carries
        // them to the box.
        const QTransform m = Graphics::createGradientBox(200, 100, rotation, 10, 20);
        QVERIFY(near(m.map(QPointF(-819.2, 0)), start) || QLineF(m.map(QPointF(-819.2, 0)), start).length() < 1e-9);
        QVERIFY(QLineF(m.map(QPointF(819.2, 0)), end).length() < 1e-9);
    }

    void hitTests_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("byShape");
        QTest::addColumn<bool>("byBounds");
        // A ring: a 100 px circle with a 50 px hole (even-odd), placed at (100, 100).
        QTest::newRow("on the ring") << QPointF(110, 150) << true << true;
        QTest::newRow("in the hole") << QPointF(150, 150) << false << true;
        // The point is about 68 from the centre at (150, 150), outside the radius of 50 but within
        // the surrounding box.
        QTest::newRow("corner of the box") << QPointF(102, 102) << false << true;
        // The stub ends at x = 230 and its stroke adds 3, so the bounds stop well short of 250.
        QTest::newRow("outside") << QPointF(250, 150) << false << false;
        QTest::newRow("on the outline stub") << QPointF(230, 150) << true << true;
    }
    void hitTests()
    {
        QFETCH(QPointF, point);
        QFETCH(bool, byShape);
        QFETCH(bool, byBounds);
        auto stage = std::make_shared<Stage>();
        auto s = std::make_shared<Sprite>();
        stage->addChild(s);
        s->setPosition(100, 100);
        s->graphics().beginFill(0x000000, 0);  // invisible, but still there
        s->graphics().drawCircle(50, 50, 50);
        s->graphics().drawCircle(50, 50, 25);
        s->graphics().endFill();
        s->graphics().lineStyle(6, 0x000000);
        s->graphics().moveTo(100, 50);
        s->graphics().lineTo(130, 50);
        // The point is given in stage coordinates, and the last argument chooses between the drawn
        // shape and the plain bounds. Bounds also include the hole and the corners.
        QCOMPARE(s->hitTestPoint(point.x(), point.y(), true), byShape);
        QCOMPARE(s->hitTestPoint(point.x(), point.y(), false), byBounds);
    }

    void textFieldLayout()
    {
        TextField t;
        TextFormat f;
        f.size = 20;
        t.setDefaultTextFormat(f);
        t.setText("one two three four five six seven eight nine ten");
        t.setWidth(100);
        // Without multiline and word wrap the text stays on one line, however far it runs past the
        // width of 100.
        QCOMPARE(t.numLines(), 1);
        const double oneLine = t.textHeight();
        // The limits are wide because the line height for size 20 depends on the font in use.
        QVERIFY(oneLine > 15 && oneLine < 40);

        t.setMultiline(true);
        t.setWordWrap(true);
        QVERIFY(t.numLines() > 2);
        // Wrapped lines may use 96 of the 100, so the text keeps clear of the box's edges.
        QVERIFY(t.textWidth() <= 96 + 1e-6);
        double sum = 0;
        for (double h : t.lineHeights())
            sum += h;
        QCOMPARE(sum, t.textHeight());
        QVERIFY(t.textHeight() > 2 * oneLine);

        // Setting the box does not scale the field.
        t.setWidth(300);
        QCOMPARE(t.scaleX(), 1.0);
        QCOMPARE(t.width(), 300.0);

        t.setAutoSize(true);
        // With auto size on, the height follows the text, with a gutter added above and below it.
        QCOMPARE(t.height(), t.textHeight() + 2 * TextField::GUTTER);

        t.setText("a\nb\nc");
        QCOMPARE(t.numLines(), 3);
        t.setMultiline(false);
        // Turning multiline off lays the same text out again, and its line breaks no longer start
        // new lines.
        QCOMPARE(t.numLines(), 1);
    }

    // The revision goes up with every change to an object or anything
    // under it (or its mask), and with nothing else: not with a value set to
    // what it was, not with painting, not with a change beside it.
    void revisionCountsEveryChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("counts");
        QTest::newRow("moved") << "moved" << true;
        QTest::newRow("moved to where it is") << "same place" << false;
        QTest::newRow("renamed") << "renamed" << true;
        QTest::newRow("same name") << "same name" << false;
        QTest::newRow("hidden") << "hidden" << true;
        QTest::newRow("drawn on") << "drawn" << true;
        QTest::newRow("a child moved") << "child" << true;
        QTest::newRow("a child added") << "child added" << true;
        QTest::newRow("its mask moved") << "mask" << true;
        QTest::newRow("a sibling moved") << "sibling" << false;
        QTest::newRow("its parent moved") << "parent" << false;
    }
    void revisionCountsEveryChange()
    {
        QFETCH(QString, change);
        QFETCH(bool, counts);
        Sprite root;
        auto o = box("o"), child = box("child"), sibling = box("sibling"), mask = box("mask");
        o->addChild(child);
        root.addChild(o);
        root.addChild(sibling);
        root.addChild(mask);
        // The mask is a sibling of o and not its child, so its changes can reach o only through
        // this link.
        o->setMask(mask);
        // Read after the whole setup, since adding children and setting the mask count as changes
        // themselves.
        const quint64 before = o->revision();
        // A new row in the data function needs a branch of its own here, or nothing is changed and
        // only "does not count" can pass.
        if (change == "moved")
            o->setX(4);
        else if (change == "same place")
            o->setPosition(0, 0);
        else if (change == "renamed")
            o->setName("p");
        else if (change == "same name")
            o->setName("o");
        else if (change == "hidden")
            o->setVisible(false);
        else if (change == "drawn")
            o->graphics().lineTo(3, 3);
        else if (change == "child")
            child->setY(2);
        else if (change == "child added")
            o->addChild(box("another"));
        else if (change == "mask")
            mask->setX(1);
        else if (change == "sibling")
            sibling->setX(7);
        else if (change == "parent")
            root.setX(9);
        // Only a difference is asked for, so one call may raise the revision by more than 1.
        QCOMPARE(o->revision() != before, counts);
    }

    void bitmapBounds()
    {
        // The pixels are left unset, as only the image's size is used: 30 by 20, doubled to 60 by
        // 40.
        Bitmap b(QImage(30, 20, QImage::Format_ARGB32));
        b.setScale(2);
        QCOMPARE(b.width(), 60.0);
        QCOMPARE(b.height(), 40.0);
        QVERIFY(!b.isInteractive());
    }
};

// QTEST_MAIN defines main(), so this test has to be built as a program of its own.
QTEST_MAIN(TestDisplayList)
#include "tst_displaylist.moc"
