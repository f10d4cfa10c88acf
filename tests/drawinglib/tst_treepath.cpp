/*
 * Checks helpers that find a component's counterpart in another frame, measure the joint box of
 * several components, and place text as a picture in a container. Small frames are built by hand
 * with fixed ids, so that two separate trees can be matched level by level. A path is taken from a
 * component in one frame and followed down the tree of another.
 */
#include "applib/managers/Logger.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/components/Sketch.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "drawinglib/utilities/DrawingHelper.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Sprite.h"

#include <QtTest>

#include <limits>

using namespace kestro;

namespace {
std::shared_ptr<Group> group(const QString &id)
{
    auto g = std::make_shared<Group>();
    g->create();
    // Replaces the id that create() gave, since the path tests depend on known ids.
    g->setId(id);
    return g;
}
std::shared_ptr<Sketch> sketch(const QString &id)
{
    auto s = std::make_shared<Sketch>();
    s->create();
    s->setId(id);
    return s;
}
// Shell > Base > Canvas > Group3 > [Sketch7 when withStroke]
std::shared_ptr<Frame> frame(bool withStroke)
{
    auto shell = group(QStringLiteral("Shell"));
    auto base = group(QStringLiteral("Base"));
    auto canvas = group(QStringLiteral("Canvas"));
    auto inner = group(QStringLiteral("Group3"));
    if (withStroke)
        inner->addChildComponent(sketch(QStringLiteral("Sketch7")));
    canvas->addChildComponent(inner);
    base->addChildComponent(canvas);
    shell->addChildComponent(base);
    auto f = std::make_shared<Frame>(1);
    f->setComponents({shell});
    return f;
}
// Needs a frame built with withStroke set. Three steps down from Shell lead over Base and Canvas
// to Group3, whose first child is Sketch7.
std::shared_ptr<Component> stroke(const Frame &f)
{
    auto g = std::dynamic_pointer_cast<Group>(f.components().front());
    for (int i = 0; i < 3; ++i)
        g = std::dynamic_pointer_cast<Group>(g->getChildComponentAtIndex(0));
    return g->getChildComponentAtIndex(0);
}
} // namespace

class TestTreePath : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Clears the managers before the defaults are loaded, because create() in the helpers
        // relies on those defaults.
        Manager::destroyAll();
        Logger::Instance().setEchoToDebugOutput(false);
        ComponentDefaults::Instance().load(ComponentDefaults::DEFAULT_URL);
    }
    void cleanup() { Manager::destroyAll(); }

    void pathsResolveByIdsBelowTheRoot()
    {
        const auto here = frame(true);
        // Has the same ids as the first frame but its own objects, so a lookup that returned the
        // source component would fail the comparison.
        const auto there = frame(true);
        const auto missing = frame(false);
        const auto target = stroke(*here);
        const auto path = DrawingHelper::getComponentPath(target);
        QStringList ids;
        for (const auto &c : path)
            ids << c->id();
        QCOMPARE(ids, QStringList({"Shell", "Base", "Canvas", "Group3", "Sketch7"}));
        QCOMPARE(DrawingHelper::getComponentFromPath(path, *there), stroke(*there));
        QVERIFY(DrawingHelper::hasComponent(target, *there));
        // The path matches down to Group3 and then finds no child. The result is null, not the
        // nearest ancestor.
        QVERIFY(!DrawingHelper::getComponentFromPath(path, *missing));
        QVERIFY(!DrawingHelper::hasComponent(target, *missing));

        // The root stands for the path's first component, whatever its id.
        const auto lone = sketch(QStringLiteral("Sketch1"));
        // The path of a component without a parent holds just that component, so it leads to the
        // root of the other frame, here Shell.
        QCOMPARE(DrawingHelper::getComponentFromPath(DrawingHelper::getComponentPath(lone), *there),
                 there->components().front());
        // True although the frame has no Sketch1, because the first step is not compared by id.
        QVERIFY(DrawingHelper::hasComponent(lone, *there));
        // A frame without components has no root to stand in, so the answer is no.
        QVERIFY(!DrawingHelper::hasComponent(lone, Frame()));

        // A path through a leaf stays on the leaf for the remaining levels.
        const DrawingHelper::Path throughLeaf{path[0], path[1], path[2], path[3], path[4], sketch(QStringLiteral("X"))};
        // The sixth entry, X, has no match below Sketch7, and the result remains Sketch7.
        QCOMPARE(DrawingHelper::getComponentFromPath(throughLeaf, *there), stroke(*there));
    }

    void jointBox_data()
    {
        QTest::addColumn<QList<QList<double>>>("boxes"); // left, top, width, height
        QTest::addColumn<QList<double>>("expected");     // minX, minY, maxX, maxY
        const double big = std::numeric_limits<double>::max();
        // With no boxes the starting values come back: the largest double for the minima and 0 for
        // the maxima.
        QTest::newRow("none") << QList<QList<double>>{} << QList<double>{big, big, 0, 0};
        // The right edge is -30, or -20 with the margin of 10, but the maxima start at 0 and never
        // go below it.
        QTest::newRow("negative box") << QList<QList<double>>{{-50, -50, 20, 20}} << QList<double>{-60, -60, 0, 0};
        // The margin is 10 on every side. The left is 20 - 10 = 10 and the top 10 - 10 = 0; the
        // right is 205 + 10 = 215 and the bottom 80 + 10 = 90.
        QTest::newRow("two") << QList<QList<double>>{{20, 30, 100, 50}, {200, 10, 5, 5}}
                             << QList<double>{10, 0, 215, 90};
    }

    void jointBox()
    {
        QFETCH(QList<QList<double>>, boxes);
        QFETCH(QList<double>, expected);
        std::vector<std::shared_ptr<Component>> components;
        for (const auto &b : boxes) {
            // All boxes share one id, which does not matter here: only the four numbers are
            // measured.
            auto s = sketch(QStringLiteral("S"));
            s->setProperties(Value::record({{"left", b[0]}, {"top", b[1]}, {"width", b[2]}, {"height", b[3]}}));
            components.push_back(s);
        }
        const Value box = DrawingHelper::findMinMaxOfComponents(components);
        QCOMPARE(box.get(QStringLiteral("minX")).toNumber(), expected[0]);
        QCOMPARE(box.get(QStringLiteral("minY")).toNumber(), expected[1]);
        QCOMPARE(box.get(QStringLiteral("maxX")).toNumber(), expected[2]);
        QCOMPARE(box.get(QStringLiteral("maxY")).toNumber(), expected[3]);
    }

    void textAsPictureIsCentred()
    {
        Sprite container;
        container.graphics().beginFill(0, 1);
        // The rectangle gives the container its extent of 200 by 100, which the text is centred
        // against.
        container.graphics().drawRect(0, 0, 200, 100);
        const auto bitmap = DrawingHelper::addTextAsBitmapToComponent(QStringLiteral("Hello"), container, 20, 0xFFFFFF, true);
        QVERIFY(bitmap);
        QCOMPARE(container.numChildren(), 1);
        QCOMPARE(bitmap->x(), 0.0);
        // Half the container's height less half of a picture 35 high: 50 - 17.5 = 32.5.
        QCOMPARE(bitmap->y(), 50 - 35 / 2.0);
        QVERIFY(bitmap->smoothing());
    }
};

// The moc output follows, because the test class is declared in this source file.
QTEST_MAIN(TestTreePath)
#include "tst_treepath.moc"
