/*
 * Exercises how Sketch, SketchFill and SketchArrow keep their points, turn them into drawing
 * commands and end up as pixels. A test builds a component, changes its properties or appends
 * points, then calls draw() for a full repaint or drawLastPoint() for a live step, and reads the
 * outcome from the property map, the recorded commands, the surface or a rendered image. A live
 * step needs an earlier draw(), since there is no display object before it. Settings, kind
 * defaults and the Components registry are reached through shared instances, so the fixture is set
 * up and torn down around each test, and a test changes them before the object that reads them is
 * made or drawn.
 */
#include "DrawnCommands.h"

#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "drawinglib/components/Sketch.h"
#include "drawinglib/components/SketchArrow.h"
#include "drawinglib/components/SketchFill.h"
#include "drawinglib/graphics/Graphic.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "drawinglib/managers/Components.h"
#include "platform/display/Renderer.h"
#include "platform/display/Sprite.h"
#include "support/KindsFixture.h"
#include "support/ReferenceImages.h"

#include <QPainter>
#include <QtTest>

#include <cmath>

using namespace kestro;

namespace {

// Gives a component that has been through create(), with its points laid over whatever map
// create() left. Tests of the preview or of reading stored text construct the kind directly
// instead, because they call createPreview() or build() in place of create().
template <typename T>
std::shared_ptr<T> make(const QString &points = QString())
{
    auto sketch = std::make_shared<T>();
    sketch->create();
    // Only a null string, the default argument, leaves the points of create() alone. An empty
    // string that is not null is still written, which the tests starting from no points depend on.
    if (!points.isNull())
        sketch->setProperty(QStringLiteral("points"), points);
    return sketch;
}

QString dataPath(const QString &name)
{
    // The macro must be a plain string literal: it is joined to the path at compile time, inside
    // QStringLiteral.
    return QStringLiteral(KESTRO_SOURCE_DIR "/tests/drawinglib/data/") + name;
}

// How many pixels differ from the reference by more than a small step of any channel.
void compareWithReference(const QImage &shot, const QString &name)
{
    // A failing check in this helper returns from the helper alone. The calling test is marked as
    // failed but goes on with its next statement.
    const QImage expected = ReferenceImages::load(shot, dataPath(name));
    QVERIFY2(!expected.isNull(), "missing reference picture");
    // Sizes are compared before pixels, so a picture of other dimensions is reported as such and
    // not as a count of differing pixels.
    QCOMPARE(expected.size(), shot.size());
    const int pixels = ReferenceImages::differingPixels(shot, expected);
    // Antialiased edges may drift a little between Qt builds.
    QVERIFY2(pixels <= 30, qPrintable(QString::number(pixels)));
}

} // namespace

// A slot ending in _data fills the rows for the slot of the same name without that ending, so the
// two must be renamed together. The column names and types must also match the QFETCH lines
// exactly, as they are looked up at run time.
class TestSketch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each data row as well as before each plain test, so a row does not build on the
    // components of the row before it. When the setup fails, the test body is not entered.
    void init() { QVERIFY(KindsFixture::setUp(KindsFixture::packagedShadow())); }
    void cleanup() { KindsFixture::tearDown(); }

    // A size change scales every point from the old box to the new one, both
    // coordinates rounded to 0.5; the raw names, equal values and boxes with
    // no usable size leave the points alone.
    void sizeChangesScalePoints_data()
    {
        QTest::addColumn<Value>("startWidth");
        QTest::addColumn<QString>("points");
        QTest::addColumn<QString>("name");
        QTest::addColumn<Value>("value");
        QTest::addColumn<Value>("storedWidth");
        QTest::addColumn<Value>("storedHeight");
        QTest::addColumn<QString>("expected");

        // The width is stored as 150.5, the nearest half to 150.3, and x grows by about 1.5: 10
        // becomes 15 and 30.3 becomes 45.5. The y values are not scaled but are still rounded,
        // 20.2 to 20 and 40.6 to 40.5.
        QTest::newRow("width scales x, rounds y") << Value(100) << "10,20.2,30.3,40.6" << "width" << Value(150.3)
                                                  << Value(150.5) << Value("100") << "15,20,45.5,40.5";
        // Halving the height from the default 100 to 50 turns y 20 into 10 and 40 into 20, while x
        // stays.
        QTest::newRow("height scales y") << Value(100) << "10,20,30,40" << "height" << Value(50) << Value(100)
                                         << Value(50) << "10,10,30,20";
        // The raw name stores into width all the same, but 20.2 stays unrounded, which shows that
        // the points were not processed at all.
        QTest::newRow("raw width keeps points") << Value(100) << "10,20.2,30,40" << "rawWidth" << Value(200)
                                                << Value(200) << Value("100") << "10,20.2,30,40";
        // The text "100" and the number 100 count as equal, so nothing is scaled or rounded, yet
        // the stored width does change from text to number.
        QTest::newRow("equal number against text") << Value("100") << "10,20.2,30,40" << "width" << Value(100)
                                                   << Value(100) << Value("100") << "10,20.2,30,40";
        // There is no ratio from a width of 0. The new width is stored and the points stay,
        // instead of becoming infinite.
        QTest::newRow("from width 0") << Value(0) << "10,20.2,30,40" << "width" << Value(80) << Value(80)
                                      << Value("100") << "10,20.2,30,40";
        QTest::newRow("from width NaN") << Value("wide") << "10,20.2,30,40" << "width" << Value(80) << Value(80)
                                        << Value("100") << "10,20.2,30,40";
        // Text that is no number is stored as NaN, and the points must not be multiplied by it.
        QTest::newRow("to width NaN") << Value(100) << "10,20.2,30,40" << "width" << Value("wide")
                                      << Value(std::nan("")) << Value("100") << "10,20.2,30,40";
        QTest::newRow("before any points") << Value(100) << "" << "width" << Value(80) << Value(80) << Value("100")
                                           << "";
    }

    void sizeChangesScalePoints()
    {
        QFETCH(Value, startWidth);
        QFETCH(QString, points);
        QFETCH(QString, name);
        QFETCH(Value, value);
        QFETCH(Value, storedWidth);
        QFETCH(Value, storedHeight);
        QFETCH(QString, expected);

        auto sketch = make<Sketch>(points);
        // The starting width goes in through the map setter. The rows that start from 0 and from
        // text show that the points come through this step unchanged, so only the single setter
        // below is measured.
        sketch->setProperties(Value::record({{"width", startWidth}}));
        sketch->setProperty(name, value);
        const Value width = sketch->getProperty(QStringLiteral("width"));
        // NaN equals nothing, itself included, so strictEquals could not confirm it and the row
        // that ends in NaN needs a check of its own.
        if (std::isnan(storedWidth.toNumber()))
            QVERIFY(std::isnan(width.toNumber()));
        else
            QVERIFY2(width.strictEquals(storedWidth), qPrintable(width.toString()));
        // The comparison is strict so that the text "100" left by the defaults is told apart from
        // a number written by the setter.
        QVERIFY(sketch->getProperty(QStringLiteral("height")).strictEquals(storedHeight));
        QCOMPARE(sketch->getProperty(QStringLiteral("points")).toString(), expected);
    }

    // Plain geometry is kept in steps of 0.5.
    void geometryRoundsToHalves()
    {
        auto sketch = make<Sketch>(QStringLiteral("0,0,10,10"));
        sketch->setProperty(QStringLiteral("left"), 10.3);
        // Text is accepted and comes out as a number: twice 7.74 is 15.48, which rounds to 15,
        // giving 7.5.
        sketch->setProperty(QStringLiteral("top"), QStringLiteral("7.74"));
        QVERIFY(sketch->getProperty(QStringLiteral("left")).strictEquals(Value(10.5)));
        QVERIFY(sketch->getProperty(QStringLiteral("top")).strictEquals(Value(7.5)));
    }

    // A full repaint: the transparent box, the line style, then the path;
    // the free-hand arrow truncates every point, the others only the first.
    void fullRepaintCommands_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("expected");

        // All three kinds start with this fill of alpha 0 over the default 100 by 100 box, so the
        // rows differ only in what follows it.
        const QStringList box{"beginFill(0x000000,0)", "drawRect(0,0,100,100)", "endFill()"};
        // The first point 10.7,20.2 is cut to 10,20 while the later ones keep their fractions. The
        // thickness 6.9 is likewise cut to 6, not rounded to 7.
        QTest::newRow("Sketch") << "Sketch"
                                << box + QStringList{"lineStyle(6,0x336699,0.5,round,round)", "moveTo(10,20)",
                                                     "lineTo(30.4,40.6)", "lineTo(50.5,20.5)"};
        // The fill is opened before the line style and closed after the last segment, and it takes
        // fillAlpha while the line takes alpha.
        QTest::newRow("SketchFill") << "SketchFill"
                                    << box + QStringList{"beginFill(0x336699,0.25)",
                                                         "lineStyle(6,0x336699,0.5,round,round)", "moveTo(10,20)",
                                                         "lineTo(30.4,40.6)", "lineTo(50.5,20.5)", "endFill()"};
        // Here 30.4,40.6 becomes 30,40 and 50.5,20.5 becomes 50,20, so the coordinates are cut off
        // and not rounded.
        QTest::newRow("SketchArrow") << "SketchArrow"
                                     << box + QStringList{"lineStyle(6,0x336699,0.5,round,round)", "moveTo(10,20)",
                                                          "lineTo(30,40)", "lineTo(50,20)"};
    }

    void fullRepaintCommands()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, expected);

        std::shared_ptr<Sketch> sketch;
        if (kind == QLatin1String("Sketch"))
            sketch = make<Sketch>();
        else if (kind == QLatin1String("SketchFill"))
            sketch = make<SketchFill>();
        else
            sketch = make<SketchArrow>();
        sketch->setProperties(Value::record({{"points", "10.7,20.2,30.4,40.6,50.5,20.5"},
                                             {"thickness", "6.9"},
                                             {"color", "0x336699"},
                                             {"alpha", "0.5"},
                                             {"fillAlpha", "0.25"}}));
        sketch->draw();
        QCOMPARE(commands(*sketch), expected);
    }

    // A list of one point draws no path; an arrow of fewer than four points has no head.
    void shortListsDrawLittle()
    {
        auto dot = make<Sketch>(QStringLiteral("1,2"));
        dot->draw();
        QCOMPARE(commands(*dot).size(), 4); // box and line style only
        QVERIFY(commands(*dot).last().startsWith(QLatin1String("lineStyle")));

        // Three points are one short of a head. The head layer is created but stays empty, and no
        // shadow is cast although the property is on.
        auto arrow = make<SketchArrow>(QStringLiteral("0,0,20,0,40,0"));
        arrow->setProperty(QStringLiteral("shadow"), true);
        arrow->draw();
        QVERIFY(arrow->headLayer());
        QVERIFY(arrow->headLayer()->graphics().isEmpty());
        QVERIFY(!surfaceOf(*arrow).dropShadow());
    }

    // Live drawing reads only the last two points and adds one segment.
    void drawLastPointAddsOneSegment_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("points");
        QTest::addColumn<QStringList>("added");

        QTest::newRow("Sketch") << "Sketch" << "1,2,3,4" << QStringList{"lineTo(3,4)"};
        QTest::newRow("Sketch long") << "Sketch" << "1,2,3,4,5,6,7.5,8.25" << QStringList{"lineTo(7.5,8.25)"};
        QTest::newRow("Sketch one point") << "Sketch" << "1,2" << QStringList{};
        // A live step on the filled kind adds the bare line with no new beginFill; the area is
        // filled by the full repaint.
        QTest::newRow("SketchFill no fill") << "SketchFill" << "1,2,3,4" << QStringList{"lineTo(3,4)"};
        // The arrow moves to the earlier point first and uses the exact 3.5,4.5, where its full
        // repaint would have cut the point to 3,4.
        QTest::newRow("SketchArrow exact") << "SketchArrow" << "1,2,3.5,4.5"
                                           << QStringList{"moveTo(1,2)", "lineTo(3.5,4.5)"};
    }

    void drawLastPointAddsOneSegment()
    {
        QFETCH(QString, kind);
        QFETCH(QString, points);
        QFETCH(QStringList, added);

        std::shared_ptr<Sketch> sketch;
        if (kind == QLatin1String("Sketch"))
            sketch = make<Sketch>(points);
        else if (kind == QLatin1String("SketchFill"))
            sketch = make<SketchFill>(points);
        else
            sketch = make<SketchArrow>(points);
        sketch->setProperty(QStringLiteral("alpha"), 0.5);
        sketch->draw();
        // The commands of the full repaint are counted first, so that mid() below leaves just what
        // the live step appended. A live step that cleared and redrew would not match.
        const QStringList before = commands(*sketch);
        sketch->drawLastPoint();
        QCOMPARE(commands(*sketch).mid(before.size()), added);
        // The one-point row is left out because it adds no segment, and the arrow is not held to
        // this rule.
        if (kind != QLatin1String("SketchArrow") && !added.isEmpty())
            QCOMPARE(surfaceOf(*sketch).alpha(), 0.5);
    }

    void drawLastPointWithoutDisplayDoesNothing()
    {
        // Nothing has called draw() here, so the three calls must do nothing and must not create a
        // display object on the way.
        auto sketch = make<Sketch>(QStringLiteral("1,2,3,4"));
        sketch->drawLastPoint();
        sketch->redraw();
        sketch->clear();
        QVERIFY(!sketch->getComponent());
    }

    // Appending grows the text in place: the stored text moves to a new
    // buffer only when its capacity runs out, not at every point.
    void appendPointGrowsInPlace()
    {
        auto sketch = make<Sketch>(QStringLiteral("10,10,10.5,10.5"));
        sketch->draw();
        // The address is kept as a number and not as a QString. A string held here would share the
        // buffer, and the next append would have to copy it, so each append would count as a move.
        auto address = [&] { return quintptr(sketch->getProperty(QStringLiteral("points")).toString().constData()); };
        QString expected = QStringLiteral("10,10,10.5,10.5");
        int moves = 0;
        quintptr last = address();
        for (int i = 0; i < 5000; ++i) {
            sketch->appendPoint(11 + i * 0.25, 12.5);
            expected += QLatin1Char(',') + Value::numberToString(11 + i * 0.25) + QStringLiteral(",12.5");
            const quintptr now = address();
            if (now != last)
                ++moves;
            last = now;
        }
        QCOMPARE(sketch->getProperty(QStringLiteral("points")).toString(), expected);
        // Growing in proportion to the length needs few moves for 5000 points, while copying at
        // each append would give thousands. The bound leaves room for different growth steps.
        QVERIFY2(moves < 60, qPrintable(QString::number(moves)));
        // Appending only changes the stored text, so the component stays marked for drawing until
        // something draws it.
        QVERIFY(sketch->needDraw());

        // The live picture follows the appended point.
        sketch->appendPoint(99, 98.5);
        sketch->drawLastPoint();
        QCOMPARE(commands(*sketch).last(), QStringLiteral("lineTo(99,98.5)"));
    }

    // A live stroke is added to its kept picture a segment at a time; what is
    // shown is what a full repaint of the same points shows, also where a
    // stroke with alpha below 1 crosses itself (the crossing must not darken).
    void liveStrokeMatchesFullRepaint_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("alpha");
        QTest::newRow("opaque") << "Sketch" << 1.0;
        QTest::newRow("half alpha") << "Sketch" << 0.5;
        QTest::newRow("faint") << "Sketch" << 0.2;
        QTest::newRow("arrow half alpha") << "SketchArrow" << 0.5;
    }
    void liveStrokeMatchesFullRepaint()
    {
        QFETCH(QString, kind);
        QFETCH(double, alpha);
        const Value box = Value::record({{"width", 120}, {"height", 120}, {"thickness", 9}, {"color", 0x2050C0},
                                         {"alpha", alpha}});
        auto makeKind = [&] {
            std::shared_ptr<Sketch> s = kind == QLatin1String("Sketch") ? std::static_pointer_cast<Sketch>(make<Sketch>())
                                                                        : make<SketchArrow>();
            s->setProperties(box);
            return s;
        };
        auto show = [](DisplayObject &root) {
            // The target is larger than the 120 by 120 box, and it is filled with opaque white so
            // that strokes with alpha blend over a known colour.
            QImage target(130, 130, QImage::Format_ARGB32_Premultiplied);
            target.fill(Qt::white);
            QPainter p(&target);
            Renderer::render(p, root);
            return target;
        };
        // A figure of eight, crossing itself in the middle.
        QString points = QStringLiteral("60,60,61,61.5");
        auto live = makeKind();
        live->setProperty(QStringLiteral("points"), points);
        // The full draw has to come first: it creates the display object that is put on the page
        // below and that the live steps add to.
        live->draw();
        auto page = std::make_shared<Sprite>();
        page->addChild(live->getComponent());
        // Rendering once before any point is appended leaves a kept picture for the later segments
        // to be added to.
        show(*page);
        for (int i = 2; i <= 80; ++i) {
            const double t = i * 2 * M_PI / 80;
            // Both coordinates are rounded to halves. At i = 20, a quarter of the way round, the
            // point is 105,60; at i = 40 and again at i = 80 it is 60,60, which makes the
            // crossing.
            const double x = std::round((60 + 45 * std::sin(t)) * 2) / 2;
            const double y = std::round((60 + 35 * std::sin(2 * t)) * 2) / 2;
            live->appendPoint(x, y);
            live->drawLastPoint();
            // Rendering at 3, 6 and so on up to 78 lets two or three segments gather between
            // renders, so the kept picture must take several at a time.
            if (i % 3 == 0)
                show(*page);
            points += QLatin1Char(',') + Value::numberToString(x) + QLatin1Char(',') + Value::numberToString(y);
        }
        const QImage shown = show(*page);
        // The additions were added onto the kept picture, not drawn again in full.
        QVERIFY(live->getComponent()->contentMark() > 0);

        // Shown at another scale and back, the same drawing is stroked again in full.
        page->setScale(2);
        show(*page);
        page->setScale(1);
        const QImage full = show(*page);
        // No pixel may exceed the tolerance. The reference comes from the same renderer in the
        // same run, so there is no drift between builds to allow for.
        const int differing = ReferenceImages::differingPixels(shown, full, 3);
        QVERIFY2(differing == 0, qPrintable(QString::number(differing)));
        // The crossing has the stroke's own colour, not a darker one.
        QVERIFY2(std::abs(shown.pixelColor(60, 60).blue() - full.pixelColor(60, 60).blue()) <= 2,
                 qPrintable(shown.pixelColor(60, 60).name()));
    }

    void appendPointToEmptyAndListPoints()
    {
        auto empty = make<Sketch>(QStringLiteral(""));
        // The first point goes in without a leading comma, which would otherwise read as an extra
        // coordinate.
        empty->appendPoint(1, 2);
        QCOMPARE(empty->getProperty(QStringLiteral("points")).toString(), QStringLiteral("1,2"));

        auto preview = std::make_shared<Sketch>();
        preview->createPreview();
        // A preview holds its points as a list of numbers. Appending has to turn that list into
        // text first, and the property stays text from then on.
        preview->setProperty(QStringLiteral("points"), Value::list({1, 2.5}));
        preview->appendPoint(3, 4);
        QVERIFY(preview->getProperty(QStringLiteral("points")).isString());
        QCOMPARE(preview->getProperty(QStringLiteral("points")).toString(), QStringLiteral("1,2.5,3,4"));
    }

    // The head takes its direction from the first earlier point more than 10
    // units away in x or y, or else from the first point.
    void arrowDirection_data()
    {
        QTest::addColumn<QString>("points");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<QPointF>("position");

        // Going back from 100,100, the points 95,96 and 92,93 are within 10 on both axes and are
        // passed over. 80,100 is 20 away in x, so the head points right, which is 90 degrees
        // clockwise from up.
        QTest::newRow("far point along x") << "80,100,92,93,95,96,100,100" << 90.0 << QPointF(100, 100);
        // No point is far enough away, so the direction runs from 95,95 to 100,100, down and to
        // the right, which is 135 degrees.
        QTest::newRow("all near: first point") << "95,95,97,99,99,99.5,100,100" << 135.0 << QPointF(100, 100);
        // 50,40 is only 1.5 away, so 50,60 sets the direction, straight up. The head sits at the
        // exact 38.5 although the arrow's stroke is cut to whole numbers.
        QTest::newRow("upward") << "50,90,50,60,50,40,50,38.5" << 0.0 << QPointF(50, 38.5);
    }

    void arrowDirection()
    {
        QFETCH(QString, points);
        QFETCH(double, rotation);
        QFETCH(QPointF, position);

        auto arrow = make<SketchArrow>(points);
        arrow->setProperty(QStringLiteral("thickness"), 4);
        arrow->draw();
        Graphic *head = arrow->headLayer();
        QVERIFY(head);
        // The head must be the first child of the surface, because that is where a copy in another
        // frame looks for it.
        QCOMPARE(surfaceOf(*arrow).getChildAt(0), static_cast<DisplayObject *>(head));
        QCOMPARE(head->rotation(), rotation);
        QCOMPARE(QPointF(head->x(), head->y()), position);
        QCOMPARE(head->declaredWidth(), 4.0);
        // The tip lies at 0,0 and the base below it, so the head points up when unrotated and
        // turns about its tip once placed on the last point.
        QCOMPARE(head->graphics().commandStrings(),
                 QStringList({"beginFill(0x000000,1)", "lineStyle(6,0x000000,1,round,round)", "moveTo(0,0)",
                              "lineTo(-6,6)", "lineTo(6,6)", "lineTo(0,0)", "endFill()"}));
    }

    // The live head follows the last segment alone.
    void liveArrowFollowsLastSegment()
    {
        auto arrow = make<SketchArrow>(QStringLiteral("0,0,0,50"));
        arrow->draw();
        arrow->appendPoint(10, 50);
        arrow->drawLastPoint();
        // The last segment runs from 0,50 to 10,50, giving 90 degrees. The rule of the full
        // repaint would pass over 0,50, which is exactly 10 away and not more, and aim from 0,0
        // instead.
        QCOMPARE(arrow->headLayer()->rotation(), 90.0);
        QCOMPARE(arrow->headLayer()->x(), 10.0);
    }

    // A full repaint casts the shadow 6 units away, a live step ShadowSize
    // units; shadow false leaves none.
    void arrowShadow()
    {
        // Four points are the fewest that give a head, and with it a shadow.
        auto arrow = make<SketchArrow>(QStringLiteral("0,0,20,0,40,0,60,0"));
        arrow->setProperty(QStringLiteral("shadow"), true);
        arrow->draw();
        auto shadow = surfaceOf(*arrow).dropShadow();
        QVERIFY(shadow);
        QCOMPARE(shadow->distance, 6.0);
        QCOMPARE(shadow->angle, 110.0);
        QCOMPARE(shadow->alpha, 0.5);
        QCOMPARE(shadow->blur, 4.0);
        QCOMPARE(shadow->color, 0u);

        arrow->appendPoint(70, 0);
        arrow->drawLastPoint();
        QCOMPARE(surfaceOf(*arrow).dropShadow()->distance, 4.0);

        // With the third argument true the change reaches the surface at once, so the shadow is
        // gone without another draw().
        arrow->setProperty(QStringLiteral("shadow"), false, true);
        QVERIFY(!surfaceOf(*arrow).dropShadow());
    }

    // ShadowSize is read when the object is made.
    void shadowSizeFromSettings()
    {
        // The setting is written before the arrow is constructed. The second write comes too late
        // for this arrow, which keeps 9.
        Configuration::Instance().setProperty(QStringLiteral("ShadowSize"), QStringLiteral("9"));
        SketchArrow arrow;
        QCOMPARE(arrow.SHADOW_SIZE, 9.0);
        Configuration::Instance().setProperty(QStringLiteral("ShadowSize"), QStringLiteral("2"));
        QCOMPARE(arrow.SHADOW_SIZE, 9.0);
    }

    // Copies in two frames share one surface and, for the arrow, one head
    // layer, found as the surface's first child by the copy that did not build it.
    void framesShareTheSurface()
    {
        auto first = make<SketchArrow>(QStringLiteral("0,0,20,0,40,0,60,0"));
        first->draw();
        // The values just drawn are recorded under the component's id, so that the copy, which has
        // the same id, is compared with what the surface already shows.
        Components::Instance().addProperties(first->id(), first->getProperties());
        auto second = std::static_pointer_cast<SketchArrow>(first->copy());
        second->setProperty(QStringLiteral("points"), QStringLiteral("0,0,0,20,0,40,0,60"));
        second->draw();
        QCOMPARE(second->getComponent(), first->getComponent());
        // A second head would make this 2: the copy has to take over the existing layer, not add
        // its own.
        QCOMPARE(surfaceOf(*first).numChildren(), 1);
        QCOMPARE(second->headLayer(), first->headLayer());
        // The copy's path ends at 0,60, and 0,40 is 20 away, so the shared head now points down.
        QCOMPARE(second->headLayer()->rotation(), 180.0);
        QCOMPARE(commands(*second).last(), QStringLiteral("lineTo(0,60)"));

        // A copy with the same values (one drawn before, so unmarked) draws nothing new.
        auto third = std::static_pointer_cast<SketchArrow>(second->copy());
        // Without this the copy could be drawn for its mark alone, and the comparison of values
        // would not be tested.
        third->setNeedDraw(false);
        Components::Instance().addProperties(second->id(), second->getProperties());
        const int paints = int(commands(*second).size());
        // This extra command is a marker. A repaint would clear it and bring the count back to the
        // old number, so a count one higher proves that nothing was redrawn.
        surfaceOf(*second).graphics().moveTo(1, 1);
        third->draw();
        QCOMPARE(int(commands(*third).size()), paints + 1);
    }

    // The samples keep their point counts and extents; the preview scales
    // them to the box without rounding.
    void previewSamples()
    {
        const std::vector<double> &s = Sketch::previewSample();
        // The samples are flat lists of x and y in turn, hence twice the number of points.
        QCOMPARE(int(s.size()), 159 * 2);
        QCOMPARE(s[0], 7.0);
        QCOMPARE(s[1], 116.0);
        QCOMPARE(s[s.size() - 2], 89.0);
        QCOMPARE(s[s.size() - 1], 0.0);
        const std::vector<double> &f = SketchFill::fillSample();
        QCOMPARE(int(f.size()), 356 * 2);
        double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
        for (size_t i = 0; i < f.size(); i += 2) {
            minX = std::min(minX, f[i]);
            maxX = std::max(maxX, f[i]);
            minY = std::min(minY, f[i + 1]);
            maxY = std::max(maxY, f[i + 1]);
        }
        QCOMPARE(minX, 1.0);
        QCOMPARE(maxX, 265.6);
        QCOMPARE(minY, 1.0);
        QCOMPARE(maxY, 254.45);
        // Closed: it ends where it starts.
        QCOMPARE(f[f.size() - 2], f[0]);
        QCOMPARE(f[f.size() - 1], f[1]);
    }

    void previewScalesToTheBox_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("sx");
        QTest::addColumn<double>("sy");

        QTest::newRow("sketch own grid") << "Sketch" << 89.0 << 116.0 << 1.0 << 1.0;
        QTest::newRow("sketch doubled x") << "Sketch" << 178.0 << 116.0 << 2.0 << 1.0;
        QTest::newRow("arrow keeps sketch sample") << "SketchArrow" << 44.5 << 232.0 << 0.5 << 2.0;
        // The fill is scaled by 265 and 254, slightly less than the sample's largest coordinates
        // 265.6 and 254.45, so at scale 1 the outline reaches a little past the box.
        QTest::newRow("fill to its whole extent") << "SketchFill" << 265.0 << 254.0 << 1.0 << 1.0;
        // 53 / 265 gives 0.2 and 127 / 254 gives 0.5.
        QTest::newRow("fill shrunk") << "SketchFill" << 53.0 << 127.0 << 0.2 << 0.5;
    }

    void previewScalesToTheBox()
    {
        QFETCH(QString, kind);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, sx);
        QFETCH(double, sy);

        // The size is set on the kind's defaults before the object is made, since createPreview()
        // scales the sample to the box it finds there.
        ComponentDefaults::Instance().setDefaultProperty(kind, QStringLiteral("width"), width);
        ComponentDefaults::Instance().setDefaultProperty(kind, QStringLiteral("height"), height);
        std::shared_ptr<Sketch> sketch;
        if (kind == QLatin1String("Sketch"))
            sketch = std::make_shared<Sketch>();
        else if (kind == QLatin1String("SketchFill"))
            sketch = std::make_shared<SketchFill>();
        else
            sketch = std::make_shared<SketchArrow>();
        sketch->createPreview();
        const Value points = sketch->getProperty(QStringLiteral("points"));
        QVERIFY(points.isList());
        const std::vector<double> &sample =
            kind == QLatin1String("SketchFill") ? SketchFill::fillSample() : Sketch::previewSample();
        QCOMPARE(points.size(), int(sample.size()));
        for (int i = 0; i < points.size(); ++i)
            QVERIFY2(std::abs(points.at(i).toNumber() - sample[size_t(i)] * (i % 2 ? sy : sx)) < 1e-9,
                     qPrintable(QString::number(i)));
        // The list is drawn through its text form.
        sketch->draw();
        // Three box commands and the line style make 4, then each point gives one moveTo or
        // lineTo: 4 + 159 = 163 for the sketch and the arrow. The fill adds its beginFill and
        // endFill: 4 + 356 + 2 = 362.
        QCOMPARE(commands(*sketch).size(), 4 + int(sample.size()) / 2 + (kind == QLatin1String("SketchFill") ? 2 : 0));
    }

    // The stored form writes the points text and reads back the same map.
    void storedFormRoundTrip()
    {
        auto arrow = make<SketchArrow>(QStringLiteral("0,0,20.5,0,40,10"));
        arrow->setProperty(QStringLiteral("shadow"), true);
        const QString text = arrow->serialize(QStringLiteral("json"));
        QVERIFY(text.contains(QLatin1String("\"points\":\"0,0,20.5,0,40,10\"")));
        // The boolean is written as the text "true", so the value read back differs in type and
        // the round trip is compared through the stored text.
        QVERIFY(text.contains(QLatin1String("\"shadow\":\"true\"")));
        // No create() here: the id and all other values have to come from the stored text, as the
        // last check confirms.
        auto back = std::make_shared<SketchArrow>();
        QVERIFY(back->build(text, QStringLiteral("json")));
        QCOMPARE(back->serialize(QStringLiteral("json")), text);
        QCOMPARE(back->id(), arrow->id());
    }

    // The three kinds drawn into a picture: open stroke, even-odd filled
    // stroke, and an arrow with its head and shadow.
    void renderedReference()
    {
        auto root = std::make_shared<Sprite>();
        root->graphics().beginFill(0xFFFFFF, 1);
        root->graphics().drawRect(0, 0, 120, 80);
        root->graphics().endFill();

        auto sketch = make<Sketch>(QStringLiteral("5,60,15,20,25,55,35,15,45,50"));
        sketch->setProperties(Value::record({{"thickness", "4"}, {"color", "0x2050C0"}, {"width", "50"}, {"height", "70"}}));
        sketch->draw();
        // The surface exists only after draw(), so each component is placed after it has been
        // drawn.
        surfaceOf(*sketch).setPosition(2, 5);
        root->addChild(sketch->getComponent());

        // A self-crossing outline: even-odd leaves the inner star point unfilled.
        auto fill = make<SketchFill>(QStringLiteral("20,2,32,36,2,14,38,14,8,36,20,2"));
        fill->setProperties(Value::record({{"thickness", "2"}, {"color", "0xC03020"}, {"fillAlpha", "0.6"},
                                           {"width", "40"}, {"height", "40"}}));
        fill->draw();
        surfaceOf(*fill).setPosition(45, 4);
        root->addChild(fill->getComponent());

        auto arrow = make<SketchArrow>(QStringLiteral("5,30,20,20,40,22,60,12"));
        arrow->setProperties(Value::record({{"thickness", "3"}, {"color", "0x208040"}, {"shadow", "true"},
                                            {"width", "70"}, {"height", "40"}}));
        arrow->draw();
        surfaceOf(*arrow).setPosition(45, 40);
        root->addChild(arrow->getComponent());

        const QImage shot = Renderer::snapshot(*root, QSize(120, 80), Qt::white);
        compareWithReference(shot, QStringLiteral("sketch_kinds.png"));

        // The fill's centre lies inside twice: even-odd leaves it unfilled.
        QCOMPARE(shot.pixelColor(45 + 20, 4 + 20), QColor(Qt::white));
        // Inside the top spike the fill shows through at 0.6: red 192 over white gives 192 * 0.6 +
        // 255 * 0.4, about 217.
        QVERIFY(shot.pixelColor(45 + 20, 4 + 6).red() > 200);
    }
};

// No window system is needed, since the pictures are painted into images in memory.
QTEST_GUILESS_MAIN(TestSketch)
#include "tst_sketch.moc"
