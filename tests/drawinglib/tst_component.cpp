/*
 * The common rules of components are checked here: how a property is stored and when it marks a
 * repaint, how a turn, a copy or a new id affects a component, which names the factory accepts,
 * and how ids and surfaces are managed. A component's values live in its own property map, while
 * display objects, last-rendered maps and id counters live in the Components registry. The repaint
 * decision compares the two maps, so tests that depend on it fill the registry before they call
 * setProperty(). Since that state is shared, the managers are destroyed before and after each
 * test.
 */
#include "applib/managers/Logger.h"
#include "drawinglib/components/Component.h"
#include "drawinglib/components/ComponentFactory.h"
#include "drawinglib/components/ComponentInitializer.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/components/Line.h"
#include "drawinglib/components/Sketch.h"
#include "drawinglib/graphics/Container.h"
#include "drawinglib/graphics/Graphic.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "drawinglib/managers/Components.h"

#include <QtTest>

#include <cmath>

using namespace kestro;

namespace {
// The sketch is created but not drawn, so it has no display object until a test calls draw().
std::shared_ptr<Sketch> newSketch()
{
    auto sketch = std::make_shared<Sketch>();
    sketch->create();
    return sketch;
}
} // namespace

class TestComponent : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Clearing here as well as in cleanup() lets the id tests count from 1. Settings on the
        // managers have to follow this call.
        Manager::destroyAll();
        Logger::Instance().setEchoToDebugOutput(false);
        // The defaults are loaded before any component is created, because new components are
        // expected to start with them.
        ComponentDefaults::Instance().load(ComponentDefaults::DEFAULT_URL);
    }
    void cleanup() { Manager::destroyAll(); }

    // The repaint test compares the 0.5 rounding of geometry, and the plain
    // names keep the unrounded number while the raw names store the rounding.
    void setPropertyStoresAndTests_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Value>("value");
        QTest::addColumn<Value>("rendered"); // the last-rendered entry, undefined for none
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<Value>("stored");
        QTest::addColumn<bool>("marked");

        // 10.3 rounds to 10.5 in steps of 0.5 and equals the rendered 10.5, so there is no mark,
        // yet the map keeps 10.3.
        QTest::newRow("width unrounded, tested rounded") << "width" << Value(10.3) << Value(10.5) << "width" << Value(10.3) << false;
        // Just the new value is rounded for the comparison: 10.5 against a rendered 10.3 differs,
        // although the same number was passed in.
        QTest::newRow("width differs after rounding") << "width" << Value(10.3) << Value(10.3) << "width" << Value(10.3) << true;
        // The raw name stores 10.5 under width. The mark is set even though the rendered width is
        // 10.5 as well.
        QTest::newRow("rawWidth stores rounding") << "rawWidth" << Value(10.3) << Value(10.5) << "width" << Value(10.5) << true;
        // In steps of 0.5, -2.25 lies halfway between -2.5 and -2.0, and the half goes up to -2.0,
        // not away from zero.
        QTest::newRow("rawTop halves go up") << "rawTop" << Value(-2.25) << Value() << "top" << Value(-2.0) << true;
        // Geometry given as text is stored as a number, while the visible and color rows below
        // keep their text.
        QTest::newRow("text equals number") << "width" << Value("300") << Value(300) << "width" << Value(300) << false;
        // The comparison goes by number: true counts as 1 and the text "true" is NaN, so they
        // differ. In the next row the text "1" is 1 and matches.
        QTest::newRow("bool not equal to text") << "visible" << Value(true) << Value("true") << "visible" << Value(true) << true;
        QTest::newRow("text 1 equals true") << "visible" << Value("1") << Value(true) << "visible" << Value("1") << false;
        QTest::newRow("hex text equals number") << "color" << Value("0x10") << Value(16) << "color" << Value("0x10") << false;
        // Text that is no number is stored as NaN and not rejected, and NaN differs from the
        // rendered 0.
        QTest::newRow("non-number geometry is NaN") << "left" << Value("abc") << Value(0) << "left" << Value(std::nan("")) << true;
        QTest::newRow("other names unchanged") << "points" << Value("1,2,3") << Value("1,2,3") << "points" << Value("1,2,3") << false;
    }

    void setPropertyStoresAndTests()
    {
        QFETCH(QString, name);
        QFETCH(Value, value);
        QFETCH(Value, rendered);
        QFETCH(QString, storedName);
        QFETCH(Value, stored);
        QFETCH(bool, marked);

        // The base contract itself, on a plain component: the kinds add steps
        // of their own (a sketch keeps its geometry in steps of 0.5).
        auto sketch = std::make_shared<Component>();
        sketch->create();
        Value last = Value::record();
        // The rendered value is entered under the plain name even for a raw one. With no value the
        // map stays empty, as for a component recorded without that property.
        if (!rendered.isUndefined())
            last.set(name.startsWith(QLatin1String("raw")) ? storedName : name, rendered);
        Components::Instance().addProperties(sketch->id(), last);
        // The mark is cleared first, so that one found afterwards comes from setProperty() alone.
        sketch->setNeedDraw(false);
        sketch->setProperty(name, value);
        QCOMPARE(sketch->needDraw(), marked);
        const Value got = sketch->getProperty(storedName);
        // NaN needs its own branch, as it does not equal itself. The isNumber() test matters
        // because text such as "1,2,3" also converts to NaN but has to be compared as text.
        if (std::isnan(stored.toNumber()) && stored.isNumber())
            QVERIFY(got.isNumber() && std::isnan(got.toNumber()));
        else
            QVERIFY2(got.strictEquals(stored), qPrintable(got.toString()));
        // The raw names are just another way to write the plain entries and must not become keys,
        // or they would end up in the stored form.
        QVERIFY(!sketch->getProperties().has(QStringLiteral("rawWidth")));
        QVERIFY(!sketch->getProperties().has(QStringLiteral("rawTop")));
    }

    // No map has been recorded for this id, so there is nothing the value could equal and it sets
    // the mark.
    void neverRenderedMarksEveryValue()
    {
        auto sketch = newSketch();
        sketch->setNeedDraw(false);
        sketch->setProperty(QStringLiteral("color"), QStringLiteral("0x000000"));
        QVERIFY(sketch->needDraw());
    }

    void rawAngle_data()
    {
        QTest::addColumn<double>("angle");
        QTest::addColumn<bool>("apply");
        QTest::addColumn<Value>("stored");
        // An angle beyond a full turn is not wrapped: 400 becomes 0, not 40. The two rows below
        // show that the limits of -360 and 360 are themselves kept.
        QTest::newRow("beyond a turn becomes 0") << 400.0 << true << Value(0);
        QTest::newRow("-360 stays") << -360.0 << true << Value(-360);
        QTest::newRow("360 stays") << 360.0 << true << Value(360);
        // Unlike the raw sizes, the angle is not rounded to steps of 0.5, which would give 33.5.
        QTest::newRow("unrounded") << 33.3 << true << Value(33.3);
        // The expected 10 is the angle the test sets before the turn.
        QTest::newRow("without apply nothing") << 400.0 << false << Value(10);
    }

    void rawAngle()
    {
        QFETCH(double, angle);
        QFETCH(bool, apply);
        QFETCH(Value, stored);
        auto sketch = newSketch();
        sketch->setProperty(QStringLiteral("angle"), 10);
        sketch->draw();
        QVERIFY(sketch->displayObject());
        // A turn about the centre moves left and top, so an unchanged left shows that a call
        // without apply did nothing at all.
        const Value before = sketch->getProperty(QStringLiteral("left"));
        sketch->setProperty(QStringLiteral("rawAngle"), angle, apply);
        QVERIFY(sketch->getProperty(QStringLiteral("angle")).strictEquals(stored));
        if (!apply)
            QVERIFY(sketch->getProperty(QStringLiteral("left")).strictEquals(before));
    }

    void rotationAboutTheCentre()
    {
        auto sketch = newSketch();
        for (const auto &[name, v] : {std::pair{"width", 100}, {"height", 50}, {"left", 0}, {"top", 0}, {"angle", 0}})
            sketch->setProperty(QString::fromLatin1(name), v);
        sketch->draw();
        sketch->setProperty(QStringLiteral("rawAngle"), 90, true);
        QCOMPARE(sketch->angle(), 90.0);
        // The centre of the 100 by 50 box is (50, 25). A quarter turn takes the corner-to-centre
        // offset (50, 25) to (-25, 50), so the corner must move to (50 + 25, 25 - 50) = (75, -25).
        QVERIFY(qAbs(sketch->left() - 75) < 1e-9);
        QVERIFY(qAbs(sketch->top() + 25) < 1e-9);
        // The centre stays where it was: (left, top) + R(90)(50, 25).
        const double cx = sketch->left() - 25;
        // The turned offset is added back to the new corner: 75 - 25 = 50 and -25 + 50 = 25, the
        // old centre. The small tolerance allows for rounding in the sine and cosine.
        const double cy = sketch->top() + 50;
        QVERIFY(qAbs(cx - 50) < 1e-9 && qAbs(cy - 25) < 1e-9);
    }

    void copyKeepsOrRenewsIdAndCopiesDeeply()
    {
        auto sketch = newSketch();
        sketch->setProperty(QStringLiteral("points"), Value::list({1, 2, 3, 4}));
        // The original is drawn so that it has a display object, which the copy must not take
        // over.
        sketch->draw();
        const auto same = sketch->copy();
        QCOMPARE(same->id(), sketch->id());
        QCOMPARE(same->classDisplayName(), QStringLiteral("Sketch"));
        QVERIFY(dynamic_cast<Sketch *>(same.get()));
        QVERIFY(!same->displayObject());
        QVERIFY(same->needDraw());
        // The original must still have four numbers after this push; a shallow copy would share
        // the list and show five.
        same->getProperty(QStringLiteral("points")).push(5);
        QCOMPARE(sketch->getProperty(QStringLiteral("points")).size(), 4);

        // Passing true asks for a new id, built from the kind's name, for a copy that is to stand
        // beside the original.
        const auto fresh = sketch->copy(true);
        QVERIFY(fresh->id() != sketch->id());
        QVERIFY(fresh->id().startsWith(QLatin1String("Sketch")));
    }

    void visibleAndIdAccessors()
    {
        auto sketch = newSketch();
        sketch->deleteProperty(QStringLiteral("visible"));
        // A missing entry reads as not visible.
        QVERIFY(!sketch->visible());
        // A sketch without create() has no width entry, and the accessor answers NaN, not 0.
        QVERIFY(std::isnan(Sketch().width()));
        sketch->draw();
        QVERIFY(sketch->displayObject());
        // Setting the id forgets the display object; setProperty("id") keeps it.
        sketch->setProperty(QStringLiteral("id"), QStringLiteral("Other"));
        QVERIFY(sketch->displayObject());
        // The display object is registered under the old id, so after setId() the component no
        // longer refers to it and has to be drawn again.
        sketch->setId(QStringLiteral("Other2"));
        QVERIFY(!sketch->displayObject());
        QVERIFY(!sketch->getComponent());
    }

    void drawProtocolRepaintsOnlyWhatDiffers()
    {
        Components &registry = Components::Instance();
        auto first = newSketch();
        first->setProperty(QStringLiteral("width"), 40);
        first->setProperty(QStringLiteral("height"), 30);
        first->draw();
        const auto display = std::dynamic_pointer_cast<Graphic>(registry.find(first->id()));
        QVERIFY(display);
        // The registry files a display object by its name, so the name has to equal the
        // component's id.
        QCOMPARE(display->name(), first->id());
        QVERIFY(!first->needDraw());
        // This records the current values as the last rendered ones, which the copy is compared
        // with below.
        registry.addProperties(first->id(), first->getProperties());

        // Another frame's copy with the same values shares the display object
        // and needs no repaint; a changed value repaints it.
        auto second = first->copy();
        second->draw();
        QCOMPARE(second->displayObject(), registry.find(first->id()));
        // applyProperties() would set the mark again if a value differed from the recorded map, so
        // clearing it first makes the next check count.
        second->setNeedDraw(false);
        second->applyProperties();
        QVERIFY(!second->needDraw());
        // The display object is shared, but the mark belongs to the component, so it is the second
        // sketch that now asks for a repaint.
        second->setProperty(QStringLiteral("color"), 255);
        QVERIFY(second->needDraw());
        QCOMPARE(display->width(), 40.0);
        QCOMPARE(display->height(), 30.0);
    }

    void applyHiddenView()
    {
        auto sketch = newSketch();
        sketch->applyHiddenView(true); // no display object: nothing to do
        sketch->draw();
        auto display = sketch->displayObject();
        // Hidden by hand first, to show that applying the hidden view makes the object visible
        // again, faintly at alpha 0.2.
        display->setVisible(false);
        sketch->applyHiddenView(true);
        QVERIFY(display->visible());
        QCOMPARE(display->alpha(), 0.2);
        // Passing false leaves the object as it is: it is neither hidden nor given back its full
        // alpha. Restoring the alpha is not part of this call.
        sketch->applyHiddenView(false);
        QVERIFY(display->visible());
        QCOMPARE(display->alpha(), 0.2);
    }

    void factoryIsAClosedTable()
    {
        ComponentInitializer initializer;
        Q_UNUSED(initializer);
        const QStringList kinds{"Group", "GradientGroup", "ImageGroup", "Shape", "SketchGroup", "Sketch", "SketchFill",
                                "SketchArrow", "Line", "Arrow", "Rectangle", "Circle", "Text", "Image"};
        // The count catches a kind that is in the table but not in this list; the loop catches the
        // reverse.
        QCOMPARE(ComponentFactory::kinds().size(), kinds.size());
        for (const QString &kind : kinds) {
            const auto made = ComponentFactory::create(kind);
            QVERIFY2(made, qPrintable(kind));
            QCOMPARE(made->classDisplayName(), kind);
            QCOMPARE(made->type(), kind);
            QCOMPARE(made->className(), QStringLiteral("kestro::") + kind);
            // The factory accepts the full class name as well as the short one.
            QCOMPARE(ComponentFactory::create(made->className())->classDisplayName(), kind);
        }
        // Names outside the table give null: the base class, other class names, an empty name, a
        // different case and a path.
        for (const char *name : {"Component", "Object", "kestro::Model", "", "group", "../Sketch", "Story"})
            QVERIFY2(!ComponentFactory::create(QString::fromLatin1(name)), name);
        // For stored data an unknown kind still yields a component that keeps its name, so reading
        // can go on. The warning is then the sign that the kind was not known.
        const auto opaque = ComponentFactory::createForStored(QStringLiteral("Sparkle"));
        QVERIFY(opaque);
        QCOMPARE(opaque->classDisplayName(), QStringLiteral("Sparkle"));
        bool warned = false;
        for (const auto &entry : Logger::Instance().entries())
            warned |= entry.level == Logger::WARN && entry.message.contains(QLatin1String("Sparkle"));
        QVERIFY(warned);
    }

    void lineDerivesItsSize()
    {
        auto line = std::make_shared<Line>();
        line->create();
        // The ends are given partly as text. The width is |4 - 10| = 6 and the height is 7.5 - 0 =
        // 7.5, so getProperty() passes over the stored "999".
        line->setProperties(Value::record({{"x1", "10"}, {"x2", "4"}, {"y1", 0}, {"y2", 7.5}, {"width", "999"}}));
        QCOMPARE(line->getProperty(QStringLiteral("width")).toNumber(), 6.0);
        QCOMPARE(line->getProperty(QStringLiteral("height")).toNumber(), 7.5);
        QCOMPARE(line->width(), 999.0); // the accessor reads the map
    }

    // Ids: the registry's rules, and never an id already known in this run.
    void uniqueIds()
    {
        Components &registry = Components::Instance();
        QCOMPARE(registry.getUniqueId(QStringLiteral("Sketch")), QStringLiteral("Sketch1"));
        // An id is reserved as soon as it is handed out, so the second call moves on although
        // nothing was added under Sketch1.
        QCOMPARE(registry.getUniqueId(QStringLiteral("Sketch")), QStringLiteral("Sketch2"));
        auto display = std::make_shared<Graphic>();
        display->setName(QStringLiteral("Sketch3"));
        registry.add(display);
        // The display object named Sketch3 holds that id, so the search skips from 2 to 4.
        QCOMPARE(registry.getUniqueId(QStringLiteral("Sketch")), QStringLiteral("Sketch4"));
        QCOMPARE(registry.getUniqueId(QStringLiteral("Sketch")), QStringLiteral("Sketch5"));
        // Four ids have been handed out, 1, 2, 4 and 5, and the counter stands at 4, not at the
        // last number used.
        QCOMPARE(registry.counter(QStringLiteral("Sketch")), 4);
        QCOMPARE(registry.find(QStringLiteral("Sketch3")), std::static_pointer_cast<DisplayObject>(display));

        registry.removeByID(QStringLiteral("Sketch5"));
        // Nothing was ever added under Sketch5, and removing by id leaves its reservation in
        // place.
        QVERIFY(registry.isReserved(QStringLiteral("Sketch5")));
        registry.removeAll();
        QVERIFY(!registry.hasEntry(QStringLiteral("Sketch5")));
        // The counter goes on from 5; the ids handed out before stay taken
        // even though no entry holds them any more.
        QCOMPARE(registry.getUniqueId(QStringLiteral("Sketch")), QStringLiteral("Sketch6"));
        QCOMPARE(registry.counter(QStringLiteral("Sketch")), 5);
        registry.removeAll();
        // Each prefix has its own counter, so groups start at 1. Ids reported through noteId(),
        // such as those of loaded components, count as taken, and the next one is Group4.
        QCOMPARE(registry.getUniqueId(QStringLiteral("Group")), QStringLiteral("Group1"));
        registry.noteId(QStringLiteral("Group2"));
        registry.noteId(QStringLiteral("Group3"));
        QCOMPARE(registry.getUniqueId(QStringLiteral("Group")), QStringLiteral("Group4"));

        // add over a reservation replaces it.
        const QString reserved = registry.getUniqueId(QStringLiteral("Line"));
        // A reservation is an entry without a display object, so find() gives null while the id is
        // still taken.
        QVERIFY(!registry.find(reserved));
        auto line = std::make_shared<Graphic>();
        line->setName(reserved);
        registry.add(line);
        QVERIFY(registry.find(reserved));
        registry.remove(line);
        // Removing the object takes the whole entry away; it does not fall back to a reservation.
        QVERIFY(!registry.hasEntry(reserved));
        // An id without recorded properties gives an empty map, so callers can read from it
        // without a check.
        QCOMPARE(registry.getProperties(QStringLiteral("Nothing")).keys().size(), 0);
        const Value map = Value::record({{"width", 3}});
        registry.addProperties(QStringLiteral("X"), map);
        // The registry keeps the very map it was given, not a copy. A caller that goes on changing
        // its map changes the recorded one too, unless it passes a deep copy.
        QCOMPARE(registry.getProperties(QStringLiteral("X")).identity(), map.identity());
        registry.removeProperties(QStringLiteral("X"));
        QVERIFY(!registry.hasProperties(QStringLiteral("X")));
    }

    void surfaces()
    {
        Container container;
        container.setName(QStringLiteral("Group7"));
        // Clipping is off unless it is asked for, and then drawing adds neither a mask nor a
        // child.
        container.draw(100, 50, true);
        QCOMPARE(container.numChildren(), 0);
        QVERIFY(!container.mask());

        container.clipContent = true;
        auto nested = std::make_shared<Container>();
        nested->setName(QStringLiteral("Group8"));
        nested->clipContent = true;
        nested->graphics().beginFill(0, 1);
        nested->graphics().drawRect(0, 0, 30, 20);
        container.addChild(nested);
        container.draw(100.7, 50.2, true);
        // The second draw must reuse the clip shape of the first; otherwise each repaint would add
        // another child.
        container.draw(100.7, 50.2, true);
        QVERIFY(container.mask());
        QCOMPARE(container.mask()->name(), QStringLiteral("MASKGroup7"));
        QCOMPARE(container.numChildren(), 2); // the nested group and one clip shape
        // The nested container was never drawn directly, so its mask shows that drawing the outer
        // one reaches containers inside it.
        QVERIFY(nested->mask());
        QCOMPARE(nested->mask()->name(), QStringLiteral("MASKGroup8"));

        // Sizes from outside are clamped instead of exhausting memory.
        Graphic graphic;
        // The huge width is cut to at most MAX_SIZE and the NaN height becomes 0, so the graphic
        // still records commands with finite bounds.
        graphic.draw(1e12, std::nan(""));
        QCOMPARE(graphic.graphics().commandStrings().size() > 0, true);
        QVERIFY(graphic.graphics().bounds().width() <= Graphic::MAX_SIZE);
        QCOMPARE(graphic.graphics().bounds().height(), 0.0);
        bool warned = false;
        // The log may hold other entries, so it is searched for a warning that mentions the
        // clamping.
        for (const auto &entry : Logger::Instance().entries())
            warned |= entry.level == Logger::WARN && entry.message.contains(QLatin1String("clamped"));
        QVERIFY(warned);
    }
};

QTEST_MAIN(TestComponent)
#include "tst_component.moc"
