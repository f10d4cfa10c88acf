/*
 * Exercises Group as a parent: how a change of its size reaches its children, how children are
 * found, removed, copied and read from stored text, and how drawing builds the matching display
 * objects. The tests build small trees, set a property on the group and read the numbers back from
 * the children, so scaling has to happen inside setProperty and not only on drawing. The catalogue
 * is loaded before each test because new components take their defaults from it. Drawing is judged
 * by the recorded graphics commands, not by pixels.
 */
#include "applib/managers/Logger.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/components/Line.h"
#include "drawinglib/components/Sketch.h"
#include "drawinglib/components/Text.h"
#include "drawinglib/graphics/Container.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "drawinglib/managers/Components.h"
#include "platform/json/JsonReader.h"

#include <QtTest>

#include <cmath>

using namespace kestro;

namespace {
// create() comes first because it fills the properties from the catalogue, which the four calls
// after it then override. Mind the argument order: left and width, then top and height. A group
// made here has no children yet, so setting its size scales nothing.
template <typename T>
std::shared_ptr<T> make(double left, double width, double top = 0, double height = 10)
{
    auto c = std::make_shared<T>();
    c->create();
    c->setProperty(QStringLiteral("left"), left);
    c->setProperty(QStringLiteral("top"), top);
    c->setProperty(QStringLiteral("width"), width);
    c->setProperty(QStringLiteral("height"), height);
    return c;
}

// Recognises a frame by a recorded line style that starts with 7, on the object's own graphics and
// not on those of its children. A null pointer fails the cast and gives false, so a component that
// was never drawn counts as having no frame.
bool hasBoundsFrame(const DisplayObject *object)
{
    const auto *container = dynamic_cast<const Container *>(object);
    if (!container)
        return false;
    for (const QString &command : container->graphics().commandStrings())
        if (command.startsWith(QLatin1String("lineStyle(7")))
            return true;
    return false;
}
} // namespace

class TestGroup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        Manager::destroyAll();
        Logger::Instance().setEchoToDebugOutput(false);
        // Must follow destroyAll, which would drop a catalogue loaded earlier.
        ComponentDefaults::Instance().load(ComponentDefaults::DEFAULT_URL);
    }
    void cleanup() { Manager::destroyAll(); }

    void wrappingKeepsThePlaceOnThePage()
    {
        auto sketch = make<Sketch>(20, 100, 30, 50);
        auto group = Group::createFromComponents({sketch});
        // The group leaves a margin of 15 on every side: left 20 - 15 = 5, top 30 - 15 = 15, width
        // 100 + 30 = 130, height 50 + 30 = 80. The sketch's own position becomes relative to the
        // group, and 5 + 15 = 20 and 15 + 15 = 30 are its old place on the page.
        QCOMPARE(group->left(), 5.0);
        QCOMPARE(group->top(), 15.0);
        QCOMPARE(group->width(), 130.0);
        QCOMPARE(group->height(), 80.0);
        QCOMPARE(sketch->left(), 15.0);
        QCOMPARE(sketch->top(), 15.0);
        QCOMPARE(sketch->parent(), group);
        QCOMPARE(group->numChildren(), 1);
        QVERIFY(group->id().startsWith(QLatin1String("Group")));
        // The new group is not attached to anything; adding it to a tree is left to the caller.
        QVERIFY(!group->parent());
    }

    void resizingLeavesMissingPositionsMissing()
    {
        // The page has no left or top until it is placed; scaling its parent
        // must not invent NaN positions that a save would store.
        auto shell = make<Group>(0, 300, 0, 250);
        auto page = std::make_shared<Group>();
        page->create();
        // create() has filled in the defaults, so both positions are taken out of the map by hand
        // to get a page that was never placed.
        page->getProperties().remove(QStringLiteral("left"));
        page->getProperties().remove(QStringLiteral("top"));
        shell->addChildComponent(page);
        shell->setProperty(QStringLiteral("width"), 600);
        shell->setProperty(QStringLiteral("height"), 500);
        QVERIFY(!page->getProperties().has(QStringLiteral("left")));
        QVERIFY(!page->getProperties().has(QStringLiteral("top")));
        // The page starts with the catalogue's size of 300 by 250. Both ratios are 2 (600 / 300
        // and 500 / 250), so size is scaled even where the position is missing.
        QCOMPARE(page->width(), 600.0);
        QCOMPARE(page->height(), 500.0);
        QVERIFY(!shell->serialize(QStringLiteral("json")).contains(QLatin1String("NaN")));
    }

    void resizingScalesChildren()
    {
        auto group = make<Group>(0, 100);
        auto sketch = make<Sketch>(10, 30);
        auto text = make<Text>(10, 30);
        auto inner = make<Group>(10, 30);
        auto innerText = make<Text>(4, 6);
        inner->addChildComponent(innerText);
        for (const auto &child : {std::static_pointer_cast<Component>(sketch), std::static_pointer_cast<Component>(text),
                                  std::static_pointer_cast<Component>(inner)})
            group->addChildComponent(child);

        // The ratio is 200 / 100 = 2. Sketch and inner group go from 10 and 30 to 20 and 60, and
        // the inner group's own resizing carries the ratio on to innerText, from 4 and 6 to 8 and
        // 12.
        group->setProperty(QStringLiteral("width"), 200);
        QCOMPARE(sketch->left(), 20.0);
        QCOMPARE(sketch->width(), 60.0);
        QCOMPARE(text->left(), 20.0);
        QCOMPARE(text->width(), 30.0); // a text child is only moved
        QCOMPARE(inner->left(), 20.0);
        QCOMPARE(inner->width(), 60.0);
        // Below the first level texts scale like everything else.
        QCOMPARE(innerText->left(), 8.0);
        QCOMPARE(innerText->width(), 12.0);
        // Only the width was set, so heights keep their value.
        QCOMPARE(sketch->height(), 10.0);

        // The same size as text scales nothing.
        group->setProperty(QStringLiteral("width"), "200");
        QCOMPARE(sketch->width(), 60.0);
        // Raw names change the group alone.
        group->setProperty(QStringLiteral("rawWidth"), 400);
        QCOMPARE(sketch->width(), 60.0);
        // The flag is given as text, and by plain truthiness "false" would count as on. The group
        // stands at 400 after the raw change, so 800 would double the sketch to 120 if the flag
        // were misread.
        group->setProperty(QStringLiteral("resizeChildren"), "false");
        group->setProperty(QStringLiteral("width"), 800);
        QCOMPARE(sketch->width(), 60.0);
        QCOMPARE(group->width(), 800.0);
    }

    void resizingALineScalesItsDerivedWidth()
    {
        auto group = make<Group>(0, 100);
        auto line = std::make_shared<Line>();
        line->create();
        // The stored width of "999" is a decoy: a line's width follows from its ends, 40 - 0 = 40.
        // With the ratio 150 / 100 = 1.5 this gives 60, whereas scaling the stored value would
        // give 1498.5.
        line->setProperties(Value::record({{"x1", 0}, {"x2", 40}, {"width", "999"}, {"left", 0}}));
        group->addChildComponent(line);
        group->setProperty(QStringLiteral("width"), 150);
        QCOMPARE(line->getProperties().get(QStringLiteral("width")).toNumber(), 60.0);
    }

    // From a size of 0 or NaN there is no ratio: children stay as they are and
    // nothing non-finite reaches a map.
    void resizingFromNoSize_data()
    {
        // The sketch must come out unchanged in every row, so there is no column for an expected
        // result.
        QTest::addColumn<Value>("oldSize");
        QTest::addColumn<Value>("newSize");
        QTest::newRow("from 0") << Value(0) << Value(200);
        QTest::newRow("from NaN") << Value(std::nan("")) << Value(200);
        QTest::newRow("from absent") << Value() << Value(200);
        QTest::newRow("from text") << Value("wide") << Value(200);
        QTest::newRow("to NaN") << Value(100) << Value("wide");
        QTest::newRow("to 0 and back") << Value(0) << Value(0.0);
    }

    void resizingFromNoSize()
    {
        QFETCH(Value, oldSize);
        QFETCH(Value, newSize);
        auto group = std::make_shared<Group>();
        group->create();
        // The starting size is set while the group is still empty, so it cannot scale the sketch
        // itself.
        group->setProperties(Value::record({{"width", oldSize}}));
        auto sketch = make<Sketch>(10, 30);
        group->addChildComponent(sketch);
        group->setProperty(QStringLiteral("width"), newSize);
        QCOMPARE(sketch->left(), 10.0);
        QCOMPARE(sketch->width(), 30.0);
        // The group takes the new value even when the children cannot follow. For "wide" both
        // sides are NaN, which QCOMPARE treats as equal.
        QCOMPARE(group->getProperty(QStringLiteral("width")).toNumber(), newSize.toNumber());
        QVERIFY(!group->serialize(QStringLiteral("json")).contains(QLatin1String("Infinity")));
    }

    void childrenByIdAndIndex()
    {
        auto group = make<Group>(0, 100);
        auto lower = make<Sketch>(1, 1);
        // A plain copy keeps the id, so the group ends up with two children that answer to the
        // same one.
        auto upper = lower->copy();
        upper->setProperty(QStringLiteral("left"), 2);
        group->addChildComponent(lower);
        group->addChildComponent(upper);
        QCOMPARE(group->getChildComponent(lower->id()), std::static_pointer_cast<Component>(lower));
        QCOMPARE(group->getChildComponentAtIndex(1), upper);
        QVERIFY(!group->getChildComponentAtIndex(2));
        QVERIFY(!group->getChildComponent(QStringLiteral("Nobody")));
        // Removal goes by id, not by object, and takes the topmost match, while getChildComponent
        // above returns the lowest. Passing `lower` therefore removes `upper`.
        group->removeChildComponent(lower); // same id: the upper one goes
        QCOMPARE(group->numChildren(), 1);
        QCOMPARE(group->getChildComponentAtIndex(0), std::static_pointer_cast<Component>(lower));
        group->removeChildComponent(make<Sketch>(0, 0)); // no such id: nothing
        QCOMPARE(group->numChildren(), 1);
        // An index past the end is ignored, just as an unknown id is.
        group->removeChildComponentByIndex(5);
        QCOMPARE(group->numChildren(), 1);
        group->removeChildComponentByIndex(0);
        QCOMPARE(group->numChildren(), 0);
    }

    void drawingAttachesChildrenAndPaintsTheBackground()
    {
        auto group = make<Group>(0, 100, 0, 80);
        // The catalogue's alpha for a group background is 0, so it is raised to have a background
        // to look for.
        group->setProperty(QStringLiteral("groupBackgroundAlpha"), 1);
        auto sketch = make<Sketch>(10, 30);
        group->addChildComponent(sketch);
        group->draw();
        auto surface = group->container();
        QVERIFY(surface);
        // Display objects carry the id of their component as name, which is how the child's
        // surface is found in the next check.
        QCOMPARE(surface->name(), group->id());
        QVERIFY(surface->getChildByName(sketch->id()));
        // The background starts 2 above and left of the origin and is 2 larger than the 100 by 80
        // box, so its right and bottom edges still end at 100 and 80.
        QVERIFY2(surface->graphics().commandStrings().join(' ').contains(QLatin1String("drawRect(-2,-2,102,82)")),
                 qPrintable(surface->graphics().commandStrings().join(' ')));

        // Drawing again never scales the group's picture: its size is the
        // declared box, whatever its background and children extend to.
        for (int i = 0; i < 3; ++i)
            group->draw();
        group->setProperty(QStringLiteral("width"), 150.25, true);
        group->draw();
        QCOMPARE(surface->scaleX(), 1.0);
        QCOMPARE(surface->scaleY(), 1.0);
        QCOMPARE(surface->declaredWidth(), 150.25);
        QCOMPARE(surface->declaredHeight(), 80.0);
        // 30 scaled by 1.5025, kept by the sketch in steps of 0.5.
        QCOMPARE(sketch->width(), 45.0);
        // The exact product is 45.075. The display object must show the stepped 45.0 that the
        // sketch holds, or picture and properties would drift apart.
        QCOMPARE(sketch->displayObject()->width(), 45.0);

        // A child added to a drawn group gets its display object attached once.
        auto late = make<Sketch>(0, 5);
        // Drawn before it is added, so its display object already exists and addChildComponent has
        // to attach it without another draw of the group.
        late->draw();
        group->addChildComponent(late);
        QVERIFY(surface->getChildByName(late->id()));
        group->removeChildComponent(late);
        QVERIFY(!surface->getChildByName(late->id()));

        // A zero-sized surface paints no background.
        auto empty = make<Group>(0, 0, 0, 0);
        empty->draw();
        QVERIFY(empty->container()->graphics().isEmpty());
    }

    void clipFollowsTheSize()
    {
        auto group = make<Group>(0, 100, 0, 80);
        group->setProperty(QStringLiteral("clip"), "true");
        group->draw();
        QVERIFY(group->container()->mask());
        QCOMPARE(group->container()->mask()->name(), QStringLiteral("MASK") + group->id());
        const auto firstMask = group->container()->mask();
        // The mask must match the new size at once: there is no draw() between this call and the
        // check that the old mask has been replaced.
        group->setProperty(QStringLiteral("width"), 120, true);
        QVERIFY(group->container()->mask() != firstMask);
    }

    void boundsStopBelowBase()
    {
        auto shell = make<Group>(0, 100);
        // The ids matter here, as the climb through the parents stops at the one called Base. The
        // tree is Shell, Base, Canvas and then the group.
        shell->setId(QStringLiteral("Shell"));
        auto base = make<Group>(0, 100);
        base->setId(QStringLiteral("Base"));
        auto canvas = make<Group>(0, 100);
        canvas->setId(QStringLiteral("Canvas"));
        auto group = make<Group>(0, 50);
        canvas->addChildComponent(group);
        base->addChildComponent(canvas);
        shell->addChildComponent(base);
        // Gives every level a display object. Without one hasBoundsFrame is false anyway, and the
        // checks for a missing frame would prove nothing.
        shell->draw();

        // Starting at the group, the frames go up through its parents and end with Canvas, the
        // last one below Base.
        group->showBounds(2);
        QVERIFY(hasBoundsFrame(group->displayObject().get()));
        QVERIFY(hasBoundsFrame(canvas->displayObject().get()));
        QVERIFY(!hasBoundsFrame(base->displayObject().get()));
        QVERIFY(!hasBoundsFrame(shell->displayObject().get()));
        // A repaint of the background clears the frame.
        group->redraw();
        QVERIFY(!hasBoundsFrame(group->displayObject().get()));

        // Started on Base itself the climb is not stopped there: Base and its parent Shell both
        // get a frame.
        base->showBounds(1);
        QVERIFY(hasBoundsFrame(base->displayObject().get()));
        QVERIFY(hasBoundsFrame(shell->displayObject().get()));
    }

    void storedGroupsEndAtASaneDepth_data()
    {
        QTest::addColumn<QString>("catalogue"); // the Group kind's records
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("depth");         // groups from the root down, -1: the bound
        const QString plain = QStringLiteral(R"([{"name":"width","defaultValue":"300"}])");
        // A default list of children that holds a group: shared into each new
        // map, it became part of its own child and the reader never ended.
        QTest::newRow("self-nesting default") << QStringLiteral(R"([{"name":"children","defaultValue":[{"Group":{}}]}])")
                                              << QStringLiteral(R"({"Group":{"id":"Shell"}})") << -1;
        // Opens 150 groups, each as the only child of the one before, and then closes them all,
        // which gives valid JSON. The row relies on MAX_STORED_DEPTH being less than 150.
        QString deep;
        for (int i = 0; i < 150; ++i)
            deep += QStringLiteral(R"({"Group":{"children":[)");
        for (int i = 0; i < 150; ++i)
            deep += QStringLiteral("]}}");
        QTest::newRow("stored too deep") << plain << deep << -1;
        // The same nesting with 20 levels, all of which must survive, so the bound must not be set
        // below 20.
        QString fine;
        for (int i = 0; i < 20; ++i)
            fine += QStringLiteral(R"({"Group":{"children":[)");
        for (int i = 0; i < 20; ++i)
            fine += QStringLiteral("]}}");
        QTest::newRow("deep but sane") << plain << fine << 20;
    }

    void storedGroupsEndAtASaneDepth()
    {
        QFETCH(QString, catalogue);
        QFETCH(QString, text);
        QFETCH(int, depth);
        // Puts the row's records in place of those that init loaded for Group, so that the default
        // list of children can be tried.
        ComponentDefaults::Instance().buildComponents(
            JsonReader::parse(QStringLiteral(R"([{"name":"Group","properties":)") + catalogue + QStringLiteral("}]")).value);
        Frame frame;
        // Too deep a nesting does not make the build fail: the tree is cut off at the bound and an
        // error is logged.
        QVERIFY(frame.build(text, QStringLiteral("json")));
        int levels = 0;
        // Follows the first child of each group. The cast gives null for a missing child as well
        // as for one that is not a group, and either ends the count.
        for (auto group = std::dynamic_pointer_cast<Group>(frame.components().front()); group;
             group = std::dynamic_pointer_cast<Group>(group->getChildComponentAtIndex(0)))
            ++levels;
        bool refused = false;
        for (const auto &entry : Logger::Instance().entries())
            refused = refused || (entry.level == Logger::ERROR && entry.message.contains(QLatin1String("nested deeper")));
        QCOMPARE(levels, depth < 0 ? Group::MAX_STORED_DEPTH : depth);
        QCOMPARE(refused, depth < 0);
    }

    void copyCarriesTheSubtree()
    {
        auto group = make<Group>(0, 100);
        auto inner = make<Group>(0, 50);
        inner->addChildComponent(make<Sketch>(1, 2));
        group->addChildComponent(inner);
        const auto same = std::dynamic_pointer_cast<Group>(group->copy());
        QVERIFY(same);
        QCOMPARE(same->id(), group->id());
        const auto sameInner = std::dynamic_pointer_cast<Group>(same->getChildComponentAtIndex(0));
        QCOMPARE(sameInner->id(), inner->id());
        // Same id but another object: the subtree is copied too, not shared between the two
        // groups.
        QVERIFY(sameInner != inner);
        // The copied child must point to the copied group. A parent left pointing at the original
        // would tie the two trees together.
        QCOMPARE(sameInner->parent(), same);
        QCOMPARE(sameInner->getChildComponentAtIndex(0)->id(), inner->getChildComponentAtIndex(0)->id());

        // With true the copy gets new ids, and not only at its root. Kept ids would make lookups
        // ambiguous if copy and original sat in one parent, as childrenByIdAndIndex shows.
        const auto fresh = std::dynamic_pointer_cast<Group>(group->copy(true));
        QVERIFY(fresh->id() != group->id());
        QVERIFY(fresh->getChildComponentAtIndex(0)->id() != inner->id());
    }
};

// Creates a full application object instead of the core-only one, since these tests also draw.
QTEST_MAIN(TestGroup)
#include "tst_group.moc"
