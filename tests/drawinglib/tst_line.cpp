/*
 * Checks how lines and arrows derive their size, move their end points, draw, store themselves and
 * render. Most tests build a shape through make(), change properties, call draw(), and read the
 * recorded commands back from the shape's surface with commands() and surfaceOf(). An arrow adds a
 * head layer and a shadow on that same surface. Components and ComponentDefaults are shared
 * singletons, so the fixture is set up before and torn down after each test. The last test
 * compares real pixels with a stored picture.
 */
#include "DrawnCommands.h"

#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "drawinglib/components/Arrow.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/components/Line.h"
#include "drawinglib/graphics/Graphic.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "drawinglib/managers/Components.h"
#include "platform/display/Renderer.h"
#include "platform/display/Sprite.h"
#include "support/KindsFixture.h"
#include "support/ReferenceImages.h"

#include <QtTest>

#include <cmath>

using namespace kestro;

namespace {

// A template, so that the same end points can build a Line or an Arrow. create() runs before the
// coordinates are set, and the four of them go in as one record.
template <typename T>
std::shared_ptr<T> make(double x1, double y1, double x2, double y2)
{
    auto line = std::make_shared<T>();
    line->create();
    line->setProperties(Value::record({{"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}}));
    return line;
}

// KESTRO_SOURCE_DIR must be a string literal: it is joined to the path at compile time, so the
// result does not depend on the working directory.
QString dataPath(const QString &name)
{
    return QStringLiteral(KESTRO_SOURCE_DIR "/tests/drawinglib/data/") + name;
}

} // namespace

class TestLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and each data row. If the QVERIFY fails, Qt Test does not
    // execute the test that follows.
    void init() { QVERIFY(KindsFixture::setUp(KindsFixture::packagedShadow())); }
    void cleanup() { KindsFixture::tearDown(); }

    // Width and height read through getProperty are the end points'
    // distances; the accessors read the map.
    void derivedSize()
    {
        // The x values 10 and 40 and the y values 50 and 20 both give a distance of 30. The map
        // gets 5 and "7" instead, so a mix-up of the two sources would show.
        auto line = make<Line>(10, 50, 40, 20);
        line->setProperties(Value::record({{"width", 5}, {"height", "7"}}));
        QVERIFY(line->getProperty(QStringLiteral("width")).strictEquals(Value(30)));
        QVERIFY(line->getProperty(QStringLiteral("height")).strictEquals(Value(30)));
        QCOMPARE(line->width(), 5.0);
        QCOMPARE(line->height(), 7.0);

        auto broken = make<Line>(10, 50, 40, 20);
        // Text that is no number turns the derived width into NaN. NaN is unequal even to itself,
        // so only std::isnan can check for it.
        broken->setProperty(QStringLiteral("x2"), QStringLiteral("far"));
        QVERIFY(std::isnan(broken->getProperty(QStringLiteral("width")).toNumber()));
    }

    // Setting a size moves the end point with the larger coordinate; a value
    // equal to the map's own entry moves nothing.
    void sizeMovesOneEndPoint_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Value>("value");
        QTest::addColumn<QList<double>>("ends");

        // x2 = 40 is the larger x, so it becomes 10 + 60 = 70 and x1 stays.
        QTest::newRow("width moves x2") << "width" << Value(60) << QList<double>{10, 50, 70, 20};
        // Here y1 = 50 is the larger y, so the first end point moves, to 20 + 10 = 30.
        QTest::newRow("height moves y1") << "height" << Value(10) << QList<double>{10, 30, 40, 20};
        QTest::newRow("width unrounded") << "width" << Value(12.3) << QList<double>{10, 50, 22.3, 20};
        QTest::newRow("width as text") << "width" << Value("45") << QList<double>{10, 50, 55, 20};
        // The derived width is 30, yet setting 5 moves nothing, because the comparison is made
        // with the map's 5 and not with the distance.
        QTest::newRow("equal to map entry") << "width" << Value(5) << QList<double>{10, 50, 40, 20};
        // The map holds the text "7" and the new value is the number 7; they count as equal.
        QTest::newRow("equal as text") << "height" << Value(7) << QList<double>{10, 50, 40, 20};
    }

    void sizeMovesOneEndPoint()
    {
        QFETCH(QString, name);
        QFETCH(Value, value);
        QFETCH(QList<double>, ends);

        auto line = make<Line>(10, 50, 40, 20);
        // Setting the sizes in bulk stores them without moving an end point. The two "equal" rows
        // rely on this, as they expect the original coordinates afterwards.
        line->setProperties(Value::record({{"width", 5}, {"height", "7"}}));
        line->setProperty(name, value);
        QCOMPARE(line->getProperty(QStringLiteral("x1")).toNumber(), ends[0]);
        QCOMPARE(line->getProperty(QStringLiteral("y1")).toNumber(), ends[1]);
        QCOMPARE(line->getProperty(QStringLiteral("x2")).toNumber(), ends[2]);
        QCOMPARE(line->getProperty(QStringLiteral("y2")).toNumber(), ends[3]);
    }

    // The second end point lies left of the first: x1 moves.
    void widthMovesTheRightEnd()
    {
        auto line = make<Line>(40, 0, 10, 0);
        // x1 = 40 is the larger coordinate, so it becomes 10 + 25 = 35.
        line->setProperty(QStringLiteral("width"), 25);
        QCOMPARE(line->getProperty(QStringLiteral("x1")).toNumber(), 35.0);
        QCOMPARE(line->getProperty(QStringLiteral("x2")).toNumber(), 10.0);
    }

    // A size that moves an end point repaints at once with apply.
    void sizeRepaintsWithApply()
    {
        auto line = make<Line>(0, 0, 10, 10);
        line->draw();
        Components::Instance().addProperties(line->id(), line->getProperties());
        // The third argument is apply. x2 goes from 10 to 30, and the new lineTo must be there
        // without a further call to draw().
        line->setProperty(QStringLiteral("width"), 30, true);
        QCOMPARE(commands(*line).last(), QStringLiteral("lineTo(30,10)"));
        // The flag is cleared by hand first. The map now holds 30, so setting 30 again must leave
        // the flag clear.
        line->setNeedDraw(false);
        line->setProperty(QStringLiteral("width"), 30, true);
        QVERIFY(!line->needDraw());
    }

    // A line draws no transparent box: only its stroke.
    void lineCommands()
    {
        auto line = make<Line>(10.25, 50, 40, 20.5);
        // The thickness "3.7" is drawn as 3, while alpha and the coordinates keep their fractions.
        // All three properties are given as text and must still arrive as numbers.
        line->setProperties(Value::record({{"thickness", "3.7"}, {"color", "0x102030"}, {"alpha", "0.75"}}));
        line->draw();
        QCOMPARE(commands(*line), QStringList({"lineStyle(3,0x102030,0.75,round,round)", "moveTo(10.25,50)",
                                               "lineTo(40,20.5)"}));
        QCOMPARE(surfaceOf(*line).numChildren(), 0);
    }

    void redrawWithoutDisplayDoesNothing()
    {
        // draw() was not called, so there is no display object yet, and redraw() must not create
        // one.
        auto arrow = make<Arrow>(0, 0, 10, 0);
        arrow->redraw();
        QVERIFY(!arrow->getComponent());
    }

    // The head is drawn at the second end point, turned along the line, of
    // size t + 5, unless the line is too short to give a direction.
    void arrowHead_data()
    {
        QTest::addColumn<QList<double>>("ends");
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<double>("rotation");

        // The rotation is the line's angle plus 90 degrees, as the head's own drawing points up.
        // Along x this is 0 + 90, and straight up it is -90 + 90 = 0. Down left gives 135 + 90 =
        // 225, which is reported as -135. The length of 2 here still draws a head; the last row's
        // length of about 1.41 does not.
        QTest::newRow("along x") << QList<double>{0, 0, 2, 0} << true << 90.0;
        QTest::newRow("up") << QList<double>{10, 40, 10, 0} << true << 0.0;
        QTest::newRow("down left") << QList<double>{40, 0, 0, 40} << true << -135.0;
        QTest::newRow("too short") << QList<double>{0, 0, 1, 1} << false << 0.0;
    }

    void arrowHead()
    {
        QFETCH(QList<double>, ends);
        QFETCH(bool, drawn);
        QFETCH(double, rotation);

        auto arrow = make<Arrow>(ends[0], ends[1], ends[2], ends[3]);
        // Thickness 4 gives a head size of 9, which is both the stroke width and the reach of the
        // corners at (-9,9) and (9,9).
        arrow->setProperty(QStringLiteral("thickness"), 4);
        arrow->draw();
        Graphic *head = arrow->headLayer();
        QVERIFY(head);
        QCOMPARE(surfaceOf(*arrow).getChildAt(0), static_cast<DisplayObject *>(head));
        // Checked for the short line too: its head layer exists and is placed at the end point,
        // but stays empty and unturned.
        QCOMPARE(QPointF(head->x(), head->y()), QPointF(ends[2], ends[3]));
        QCOMPARE(head->rotation(), rotation);
        if (drawn)
            QCOMPARE(head->graphics().commandStrings(),
                     QStringList({"beginFill(0x000000,1)", "lineStyle(9,0x000000,1,round,round)", "moveTo(0,0)",
                                  "lineTo(-9,9)", "lineTo(9,9)", "lineTo(0,0)", "endFill()"}));
        else
            QVERIFY(head->graphics().isEmpty());
    }

    // A short move keeps the last head and only carries it to the new end point.
    void shortMoveKeepsTheHead()
    {
        auto arrow = make<Arrow>(0, 0, 20, 0);
        arrow->draw();
        // The line shrinks to (0,0)-(0.5,1), about 1.12 long. No apply is passed, so the head
        // changes in redraw() and not between the two settings.
        arrow->setProperty(QStringLiteral("x2"), 0.5);
        arrow->setProperty(QStringLiteral("y2"), 1);
        arrow->redraw();
        QCOMPARE(arrow->headLayer()->rotation(), 90.0);
        QCOMPARE(arrow->headLayer()->x(), 0.5);
        QVERIFY(!arrow->headLayer()->graphics().isEmpty());
    }

    // Two frames' copies of one arrow share the surface and its one head,
    // which shows where the frame drawn last put it.
    void framesShareOneHead()
    {
        auto first = make<Arrow>(0, 0, 40, 0);
        first->draw();
        Components::Instance().addProperties(first->id(), first->getProperties());
        // The copy is taken after the first arrow has been drawn, so there is a surface and a head
        // to share. Drawing the copy must reuse them, not add a second child.
        auto second = std::static_pointer_cast<Arrow>(first->copy());
        second->setProperty(QStringLiteral("x2"), 0);
        second->setProperty(QStringLiteral("y2"), 40);
        second->draw();
        QCOMPARE(second->getComponent(), first->getComponent());
        QCOMPARE(surfaceOf(*first).numChildren(), 1);
        QCOMPARE(second->headLayer(), first->headLayer());
        QCOMPARE(QPointF(first->headLayer()->x(), first->headLayer()->y()), QPointF(0, 40));
        // The copy runs from (0,0) to (0,40), so its angle is 90 + 90 = 180. The first arrow
        // reports this although its own end point is still (40,0).
        QCOMPARE(first->headLayer()->rotation(), 180.0);
    }

    // The shadow is cast ShadowSize units toward ShadowAngle and goes with shadow false.
    void arrowShadow()
    {
        auto arrow = make<Arrow>(0, 0, 40, 0);
        arrow->setProperty(QStringLiteral("shadow"), true);
        arrow->draw();
        auto shadow = surfaceOf(*arrow).dropShadow();
        QVERIFY(shadow);
        QCOMPARE(shadow->distance, 4.0);
        QCOMPARE(shadow->angle, 110.0);
        QCOMPARE(shadow->alpha, 0.5);
        QCOMPARE(shadow->blur, 4.0);
        // With apply the shadow disappears at once, without another draw().
        arrow->setProperty(QStringLiteral("shadow"), false, true);
        QVERIFY(!surfaceOf(*arrow).dropShadow());

        // A plain Line accepts the shadow property but casts none.
        auto line = make<Line>(0, 0, 40, 0);
        line->setProperty(QStringLiteral("shadow"), true);
        line->draw();
        QVERIFY(!surfaceOf(*line).dropShadow());
    }

    // The preview is the box's diagonal from the lower left to the upper right.
    void preview_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("Line") << "Line";
        QTest::newRow("Arrow") << "Arrow";
    }

    void preview()
    {
        QFETCH(QString, kind);
        // The defaults have to be in place before createPreview(), which takes the size of the
        // preview box from them.
        ComponentDefaults::Instance().setDefaultProperty(kind, QStringLiteral("width"), 100);
        ComponentDefaults::Instance().setDefaultProperty(kind, QStringLiteral("height"), 40);
        std::shared_ptr<Line> line =
            kind == QLatin1String("Arrow") ? std::make_shared<Arrow>() : std::make_shared<Line>();
        line->createPreview();
        line->draw();
        // mid(1) skips the lineStyle command, which is not under test here. In a box of 100 by 40
        // the lower left is (0,40) and the upper right (100,0).
        QCOMPARE(commands(*line).mid(1), QStringList({"moveTo(0,40)", "lineTo(100,0)"}));
        if (auto *arrow = dynamic_cast<Arrow *>(line.get()))
            QCOMPARE(arrow->headLayer()->rotation(), qRadiansToDegrees(std::atan2(-40.0, 100.0)) + 90);
    }

    // The stored form writes the derived size; reading it back gives the same text.
    void storedFormRoundTrip()
    {
        auto arrow = make<Arrow>(10, 50, 40, 20);
        // 600 goes into the map only. The text must hold 40 - 10 = 30, so stale map sizes do not
        // reach the stored form.
        arrow->setProperties(Value::record({{"width", 600}, {"height", 600}}));
        const QString text = arrow->serialize(QStringLiteral("json"));
        QVERIFY(text.contains(QLatin1String("\"width\":\"30\"")));
        QVERIFY(text.contains(QLatin1String("\"x1\":\"10\"")));
        auto back = std::make_shared<Arrow>();
        QVERIFY(back->build(text, QStringLiteral("json")));
        QCOMPARE(back->serialize(QStringLiteral("json")), text);
        QCOMPARE(back->getProperty(QStringLiteral("width")).toNumber(), 30.0);
    }

    // A group resizing its children reads the derived size and moves the end points.
    void groupResizeMovesEndPoints()
    {
        auto group = std::make_shared<Group>();
        group->create();
        group->setProperties(Value::record({{"width", 100}, {"height", 100}, {"resizeChildren", "true"}}));
        auto line = make<Line>(10, 10, 50, 30);
        group->addChildComponent(line);
        // The group doubles from 100 to 200, so the line's width goes from 40 to 80. x1 stays at
        // 10, which means that x2 carries the change.
        group->setProperty(QStringLiteral("width"), 200);
        QCOMPARE(line->getProperty(QStringLiteral("width")).toNumber(), 80.0);
        QCOMPARE(line->getProperty(QStringLiteral("x1")).toNumber(), 10.0);
    }

    void renderedReference()
    {
        auto root = std::make_shared<Sprite>();
        root->graphics().beginFill(0xFFFFFF, 1);
        root->graphics().drawRect(0, 0, 100, 60);
        root->graphics().endFill();

        // The stroke is 6 wide, so its round cap has a radius of 3 around (5,50) and covers
        // (5,52), the pixel checked at the end. The colour has little red, which tells it from the
        // white ground.
        auto line = make<Line>(5, 50, 45, 10);
        line->setProperties(Value::record({{"thickness", "6"}, {"color", "0x2050C0"}}));
        line->draw();
        root->addChild(line->getComponent());

        auto arrow = make<Arrow>(10, 20, 70, 40);
        arrow->setProperties(Value::record({{"thickness", "3"}, {"color", "0xC03020"}, {"shadow", "true"}}));
        arrow->draw();
        // Moved after drawing, so the arrow appears from (25,20) to (85,40) while its own
        // coordinates stay as they were.
        surfaceOf(*arrow).setPosition(15, 0);
        root->addChild(arrow->getComponent());

        const QImage shot = Renderer::snapshot(*root, QSize(100, 60), Qt::white);
        const QImage expected = ReferenceImages::load(shot, dataPath(QStringLiteral("line_kinds.png")));
        QVERIFY2(!expected.isNull(), "missing reference picture");
        QCOMPARE(expected.size(), shot.size());
        const int pixels = ReferenceImages::differingPixels(shot, expected);
        // Up to 30 of the 6000 pixels may differ from the stored picture.
        QVERIFY2(pixels <= 30, qPrintable(QString::number(pixels)));
        // Round caps reach past the end point by half the thickness.
        QVERIFY(shot.pixelColor(5, 52).blue() > 150 && shot.pixelColor(5, 52).red() < 150);
    }
};

// Starts a QCoreApplication without a GUI. The moc file is included below because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestLine)
#include "tst_line.moc"
