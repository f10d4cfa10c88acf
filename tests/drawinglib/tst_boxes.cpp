/*
 * Rectangles, circles and gradient groups are built, given properties by name and drawn, and the
 * outcome is checked in three forms: the recorded drawing commands as text, the pixels of a
 * snapshot, and the stored JSON. The helpers give each box a known style, so the expected strings
 * can be written out in full. draw() has to come before a look at commands or pixels, because a
 * component has no display object until then. Display objects and last-rendered property maps are
 * shared through the Components registry under the component's id, so each test starts from a
 * fresh fixture.
 */
#include "applib/managers/Logger.h"
#include "drawinglib/components/Circle.h"
#include "drawinglib/components/ComponentFactory.h"
#include "drawinglib/components/GradientGroup.h"
#include "drawinglib/components/Rectangle.h"
#include "drawinglib/graphics/Container.h"
#include "drawinglib/graphics/Graphic.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "drawinglib/managers/Components.h"
#include "platform/display/Renderer.h"
#include "support/Colours.h"
#include "support/KindsFixture.h"
#include "support/ReferenceImages.h"

#include <QtMath>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace kestro;

namespace {

// Compare against this with std::isnan or std::isfinite, since NaN is not equal to itself.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// The macro must expand to a string literal, because it is joined to the path beside it at compile
// time. The result does not depend on the working directory.
QString dataPath(const QString &name)
{
    return QStringLiteral(KESTRO_SOURCE_DIR "/tests/drawinglib/data/") + name;
}

// A box of the kind, created from the catalogue and given a style that every
// command shows.
std::shared_ptr<Component> makeBox(const QString &kind, double w, double h, const Value &thickness = 4)
{
    // The style is set after create(), so it replaces whatever values the new component starts
    // with.
    std::shared_ptr<Component> box = ComponentFactory::create(kind);
    box->create();
    box->setProperty(QStringLiteral("width"), w);
    box->setProperty(QStringLiteral("height"), h);
    box->setProperty(QStringLiteral("thickness"), thickness);
    // Colours and backgroundAlpha go in as text while alpha goes in as a number, so both forms
    // pass through the drawing code.
    box->setProperty(QStringLiteral("color"), QStringLiteral("0x336699"));
    box->setProperty(QStringLiteral("alpha"), 0.5);
    box->setProperty(QStringLiteral("backgroundColor"), QStringLiteral("0xFF0000"));
    box->setProperty(QStringLiteral("backgroundAlpha"), QStringLiteral("0.25"));
    return box;
}

// A missing display object, or one that is not a Sprite, gives a marker text and not an empty
// list. An empty list therefore means that a surface exists and nothing is painted on it, which
// the size tests rely on.
QStringList commandsOf(const Component &component)
{
    auto graphic = std::dynamic_pointer_cast<Sprite>(component.displayObject());
    return graphic ? graphic->graphics().commandStrings() : QStringList{QStringLiteral("<no display object>")};
}

// Made directly and not through the factory, so that callers get the GradientGroup type and can
// reach container(). backgroundAlpha2 is left for each test to set.
std::shared_ptr<GradientGroup> makeGradient(double w, double h)
{
    auto group = std::make_shared<GradientGroup>();
    group->create();
    group->setProperty(QStringLiteral("width"), w);
    group->setProperty(QStringLiteral("height"), h);
    group->setProperty(QStringLiteral("backgroundColor"), QStringLiteral("0xFF0000"));
    group->setProperty(QStringLiteral("backgroundColor2"), QStringLiteral("0x0000FF"));
    group->setProperty(QStringLiteral("backgroundAlpha"), 0.5);
    return group;
}

// Edges of a stroke drawn at whole pixels.
constexpr int EDGE_TOLERANCE = 8;

} // namespace

// QtTest runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. init() and cleanup() run around each row, so rows do not share registry state.
class TestBoxes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // If this check fails, QtTest does not run the test function that would follow.
    void init() { QVERIFY(KindsFixture::setUp()); }
    void cleanup() { KindsFixture::tearDown(); }

    void drawingCommands_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Value>("thickness");
        QTest::addColumn<QStringList>("expected");
        // These three strings follow from makeBox: thickness 4, outline 0x336699 at 0.5, fill
        // 0xFF0000 at 0.25. A change to that helper's style has to be repeated here.
        const QString line = QStringLiteral("lineStyle(4,0x336699,0.5,round,round)");
        const QString fill = QStringLiteral("beginFill(0xFF0000,0.25)");
        const QString end = QStringLiteral("endFill()");
        QTest::newRow("rectangle") << QStringLiteral("Rectangle") << Value(4)
                                   << QStringList{line, fill, QStringLiteral("drawRect(0,0,40,20)"), end};
        // The ellipse is given by its bounding box, the same four numbers as the rectangle, and
        // not by a centre and radii.
        QTest::newRow("circle") << QStringLiteral("Circle") << Value(4)
                                << QStringList{line, fill, QStringLiteral("drawEllipse(0,0,40,20)"), end};
        // The outline width is a whole number: 3.9 draws 3 units wide.
        QTest::newRow("fractional thickness") << QStringLiteral("Rectangle") << Value(3.9)
                                              << QStringList{QStringLiteral("lineStyle(3,0x336699,0.5,round,round)"),
                                                             fill, QStringLiteral("drawRect(0,0,40,20)"), end};
        // Property values read back from the stored form are texts, so "4" has to draw the same
        // outline as the number 4.
        QTest::newRow("thickness as stored text") << QStringLiteral("Circle") << Value(QStringLiteral("4"))
                                                  << QStringList{line, fill, QStringLiteral("drawEllipse(0,0,40,20)"), end};
    }
    void drawingCommands()
    {
        QFETCH(QString, kind);
        QFETCH(Value, thickness);
        QFETCH(QStringList, expected);
        auto box = makeBox(kind, 40, 20, thickness);
        box->draw();
        QVERIFY(box->displayObject());
        // draw() registers the display object under the component's id, and both routes must lead
        // to the same object.
        QCOMPARE(Components::Instance().find(box->id()), box->displayObject());
        // The whole list is compared, so an extra command or a different order fails as well.
        QCOMPARE(commandsOf(*box), expected);
        QVERIFY(!box->needDraw());
    }

    void outlineLiesHalfOutsideTheBox()
    {
        auto box = makeBox(QStringLiteral("Rectangle"), 40, 20);
        // An opaque black outline without a fill on a white ground leaves just two colours to tell
        // apart at each probe.
        box->setProperty(QStringLiteral("color"), 0);
        box->setProperty(QStringLiteral("alpha"), 1);
        box->setProperty(QStringLiteral("backgroundAlpha"), 0);
        box->draw();
        // The shift by 10 brings the outer half of the outline, which lies at negative
        // coordinates, into the picture. The box then covers x 10 to 50 and y 10 to 30.
        const QImage shot = Renderer::snapshot(*box->displayObject(), QSize(60, 40), Qt::white, QTransform::fromTranslate(10, 10));
        // The row crosses the left and right edges far from the corners, and the column does the
        // same for the top and bottom.
        const int row = 10 + 10;  // middle of the box's height
        const int col = 10 + 20;
        // The 4-unit outline spans -2 to 2 around each edge: dark from 8 to 11 and from 48 to 51.
        QVERIFY(Colours::near(shot.pixelColor(7, row), Qt::white, EDGE_TOLERANCE));
        QVERIFY(Colours::near(shot.pixelColor(8, row), Qt::black, EDGE_TOLERANCE));
        QVERIFY(Colours::near(shot.pixelColor(11, row), Qt::black, EDGE_TOLERANCE));
        QVERIFY(Colours::near(shot.pixelColor(12, row), Qt::white, EDGE_TOLERANCE));
        QVERIFY(Colours::near(shot.pixelColor(51, row), Qt::black, EDGE_TOLERANCE));
        QVERIFY(Colours::near(shot.pixelColor(52, row), Qt::white, EDGE_TOLERANCE));
        // Down the column the top edge at 10 is dark from 8 to 11 and the bottom edge at 30 from
        // 28 to 31, so 7 and 32 are the first white pixels outside.
        QVERIFY(Colours::near(shot.pixelColor(col, 7), Qt::white, EDGE_TOLERANCE));
        QVERIFY(Colours::near(shot.pixelColor(col, 8), Qt::black, EDGE_TOLERANCE));
        QVERIFY(Colours::near(shot.pixelColor(col, 31), Qt::black, EDGE_TOLERANCE));
        QVERIFY(Colours::near(shot.pixelColor(col, 32), Qt::white, EDGE_TOLERANCE));
    }

    void sizeThatIsNotANumberDrawsNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<Value>("value");
        for (const QString &kind : {QStringLiteral("Rectangle"), QStringLiteral("Circle")}) {
            // newRow takes a C string. The joined QByteArray is a temporary that lives until the
            // end of the statement, long enough for the call.
            const QByteArray k = kind.toLatin1();
            QTest::newRow(QByteArray(k + " width NaN").constData()) << kind << QStringLiteral("width") << Value(NaN);
            QTest::newRow(QByteArray(k + " width not numeric text").constData()) << kind << QStringLiteral("width") << Value(QStringLiteral("wide"));
            QTest::newRow(QByteArray(k + " height infinite").constData()) << kind << QStringLiteral("height")
                                                  << Value(std::numeric_limits<double>::infinity());
            // An undefined Value is the sign for the test body to delete the property and not set
            // it.
            QTest::newRow(QByteArray(k + " height missing").constData()) << kind << QStringLiteral("height") << Value();
        }
    }
    void sizeThatIsNotANumberDrawsNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(Value, value);
        auto box = makeBox(kind, 40, 20);
        // A good drawing comes first, so the later empty list shows that old commands were cleared
        // and not merely that nothing was ever painted.
        box->draw();
        QVERIFY(!commandsOf(*box).isEmpty());
        if (value.isUndefined())
            box->deleteProperty(name);
        else
            box->setProperty(name, value, true);
        // Both branches end in redraw(), so the check does not depend on whether the change itself
        // repainted.
        box->redraw();
        QCOMPARE(commandsOf(*box), QStringList());
        // Nothing is written into the map in place of the size.
        const Value after = box->getProperties().get(name);
        // Text such as "wide" reads as NaN and infinity stays infinite, so one finiteness test
        // covers every row except the deleted entry, which must stay undefined.
        QVERIFY(value.isUndefined() ? after.isUndefined() : !std::isfinite(after.toNumber()));
        // The search runs over the whole stored form, so it relies on the values set by makeBox,
        // such as 0.5 and 0.25, not containing this text.
        QCOMPARE(box->serialize(QStringLiteral("json")).contains(QLatin1String("0.1")), false);
        // A number again draws again.
        box->setProperty(name, 30, true);
        // Line style, fill, shape and end of fill are back without a call to redraw(), because the
        // value was set with apply.
        QCOMPARE(commandsOf(*box).size(), 4);
    }

    void appliedChangesRepaintAtOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("rectangle") << QStringLiteral("Rectangle");
        QTest::newRow("circle") << QStringLiteral("Circle");
    }
    void appliedChangesRepaintAtOnce()
    {
        QFETCH(QString, kind);
        auto box = makeBox(kind, 50, 20);
        box->draw();
        auto graphic = std::dynamic_pointer_cast<Graphic>(box->displayObject());
        QVERIFY(graphic);
        // The last-rendered map holds another width, so the repaint test marks the box...
        Value rendered = box->getProperties().deepCopy();
        // The map was copied deeply, so this width of 80 does not reach the box, whose own width
        // stays 50.
        rendered.set(QStringLiteral("width"), 80);
        // This is the map that setProperty() compares with when it decides whether to mark the
        // component for a repaint.
        Components::Instance().addProperties(box->id(), rendered);
        // With the surface emptied by hand, any command found later proves a repaint.
        graphic->graphics().clear();
        // ...but a value equal to the map's own entry repaints nothing.
        box->setProperty(QStringLiteral("width"), 50, true);
        // Two comparisons are at work. 50 differs from the rendered 80, which sets the mark, but
        // it equals the box's own 50, so apply paints nothing.
        QVERIFY(box->needDraw());
        QCOMPARE(commandsOf(*box), QStringList());

        // A new value without apply waits for the next draw.
        box->setProperty(QStringLiteral("width"), 60);
        QCOMPARE(commandsOf(*box), QStringList());
        box->draw();
        // Just the geometry is looked for, so the same check fits both drawRect and drawEllipse.
        QVERIFY(commandsOf(*box).join(QLatin1Char(' ')).contains(QLatin1String("(0,0,60,20)")));

        // With apply it repaints at once, and moves the display object.
        box->setProperty(QStringLiteral("backgroundColor"), QStringLiteral("0x00FF00"), true);
        // This repaint uses all current values: the new colour appears with the unchanged
        // background alpha of 0.25.
        QVERIFY(commandsOf(*box).contains(QStringLiteral("beginFill(0x00FF00,0.25)")));
        box->setProperty(QStringLiteral("left"), 12, true);
        QCOMPARE(graphic->x(), 12.0);
        // Moving the box must leave its size alone, so the width is still the 60 of the last draw.
        QCOMPARE(graphic->declaredWidth(), 60.0);
    }

    void stretchedLikeTheSketchToolDoes()
    {
        // The tool sets the size to 0, then on each move places the box (with
        // apply), sizes it (without) and calls redraw.
        auto box = makeBox(QStringLiteral("Rectangle"), 0, 0);
        box->draw();
        // Zero is a finite size and still yields the full set of commands, unlike NaN. Index 2 is
        // the shape, after the line style and the fill.
        QCOMPARE(commandsOf(*box).at(2), QStringLiteral("drawRect(0,0,0,0)"));
        const QPointF press(100, 100);
        // The drag goes left and down from (100, 100). The first move gives left 80, top 100 and a
        // size of 20 by 30; the second gives left 40, top 100 and 60 by 60.
        for (const QPointF finger : {QPointF(80, 130), QPointF(40, 160)}) {
            box->setProperty(QStringLiteral("left"), std::min(press.x(), finger.x()), true);
            box->setProperty(QStringLiteral("top"), std::min(press.y(), finger.y()), true);
            box->setProperty(QStringLiteral("width"), std::abs(finger.x() - press.x()));
            box->setProperty(QStringLiteral("height"), std::abs(finger.y() - press.y()));
            // The sizes were set without apply, so without this call the surface would keep the
            // size painted before.
            box->redraw();
        }
        QCOMPARE(commandsOf(*box).at(2), QStringLiteral("drawRect(0,0,60,60)"));
        QCOMPARE(box->left(), 40.0);
        QCOMPARE(box->top(), 100.0);
        // The position was set with apply, so the display object has moved along with the
        // property.
        QCOMPARE(box->displayObject()->x(), 40.0);
    }

    // Painting again is not a way to bring a component on screen: redraw() must neither make a
    // display object nor register one, which is the part of draw().
    void redrawWithoutDisplayObjectDoesNothing()
    {
        for (const QString &kind : {QStringLiteral("Rectangle"), QStringLiteral("Circle"), QStringLiteral("GradientGroup")}) {
            std::shared_ptr<Component> c = ComponentFactory::create(kind);
            c->create();
            c->redraw();
            QVERIFY2(!c->displayObject(), qPrintable(kind));
            // find() also gives null for an id that is merely reserved, so this says that no
            // display object is registered, not that the id is unknown.
            QVERIFY(!Components::Instance().find(c->id()));
        }
    }

    void storedFormRoundTrip_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("rectangle") << QStringLiteral("Rectangle");
        QTest::newRow("circle") << QStringLiteral("Circle");
    }
    void storedFormRoundTrip()
    {
        QFETCH(QString, kind);
        // The half in 40.5 checks that a fraction survives being written and read.
        auto box = makeBox(kind, 40.5, 20);
        box->setProperty(QStringLiteral("left"), 7);
        box->draw();
        const QString stored = box->serialize(QStringLiteral("json"));
        // The kind is the outermost key of the JSON, which tells a reader what to create before it
        // looks at the properties.
        QVERIFY(stored.startsWith(QStringLiteral("{\"") + kind + QLatin1Char('"')));

        std::shared_ptr<Component> read = ComponentFactory::create(kind);
        // create() is not called here; build() fills the new component, including its id, from the
        // stored text.
        QVERIFY(read->build(stored, QStringLiteral("json")));
        QCOMPARE(read->id(), box->id());
        // The texts are compared whole, so the order of the keys has to survive as well as the
        // values.
        QCOMPARE(read->serialize(QStringLiteral("json")), stored);
        // The copy read back draws the same commands (its values are the stored texts).
        Components::Instance().removeAll();
        // The copy has the same id as the original, and a component drawn under a registered id
        // takes over the display object found there. The registry was emptied first so that the
        // copy paints a surface of its own.
        read->draw();
        QCOMPARE(commandsOf(*read), commandsOf(*box));
    }

    void gradientGroupCommands()
    {
        auto group = makeGradient(120, 80);
        // Both alphas are set to 1 while backgroundAlpha is 0.5. If either were used, a 1 or an
        // extra fill would turn up in the expected commands.
        group->setProperty(QStringLiteral("backgroundAlpha2"), 1);
        group->setProperty(QStringLiteral("groupBackgroundAlpha"), 1);
        group->draw();
        auto surface = group->container();
        QVERIFY(surface);
        QCOMPARE(surface->declaredWidth(), 120.0);
        // The expected matrix comes from the same function as the drawing code's, so the text
        // comparison checks the arguments: the box's size, a quarter turn and no offset. The
        // direction is checked separately at the end.
        const QTransform m = Graphics::createGradientBox(120, 80, M_PI / 2, 0, 0);
        // Numbers are formatted by Value's own routine so that tiny remainders, such as the cosine
        // of a quarter turn, match as text.
        auto n = [](double v) { return Value::numberToString(v); };
        const QString matrix = QStringLiteral("(%1,%2,%3,%4,%5,%6)")
                                   .arg(n(m.m11()), n(m.m12()), n(m.m21()), n(m.m22()), n(m.dx()), n(m.dy()));
        // Both stops take backgroundAlpha; the group background is not drawn.
        QCOMPARE(surface->graphics().commandStrings(),
                 (QStringList{QStringLiteral("lineStyle(1,0xFFFFFF,0,round,round)"),
                              QStringLiteral("beginGradientFill(linear,[0xFF0000,0x0000FF],[0.5,0.5],[0,255],") + matrix +
                                  QLatin1Char(')'),
                              QStringLiteral("drawRect(0,0,120,80)"), QStringLiteral("endFill()")}));
        // The gradient runs down the box: the matrix carries the gradient's x axis onto y.
        QVERIFY(std::abs(m.m11()) < 1e-9);
        // QTransform computes y as m12 * x + m22 * y + dy, so a positive m12 means that moving
        // along the gradient goes down the box and the first colour lies at the top.
        QVERIFY(m.m12() > 0);
    }

    void gradientGroupRunsFromTopToBottom()
    {
        auto group = makeGradient(40, 100);
        // If this alpha were used, the lower end would fade out; the probe near the bottom expects
        // the same half opacity as the top.
        group->setProperty(QStringLiteral("backgroundAlpha2"), 0);
        group->draw();
        const QImage shot = Renderer::snapshot(*group->displayObject(), QSize(40, 100), Qt::transparent);
        // An alpha of 0.5 is 127.5 of 255, hence 128. The centre of row 1 is 1.5 percent down the
        // gradient, a shift of about 4 colour steps, which the tolerance of 10 allows.
        QVERIFY(Colours::near(shot.pixelColor(20, 1), QColor(255, 0, 0, 128), 10));
        QVERIFY(Colours::near(shot.pixelColor(20, 98), QColor(0, 0, 255, 128), 10));
        QVERIFY(Colours::near(shot.pixelColor(20, 50), QColor(128, 0, 128, 128), 12));
        // The same colour across each row.
        QVERIFY(Colours::near(shot.pixelColor(1, 30), shot.pixelColor(38, 30), 2));
        // Exactly over the box: nothing beyond it.
        const QImage wider = Renderer::snapshot(*group->displayObject(), QSize(50, 110), Qt::transparent);
        // With a box of 40 by 100, x 45 lies to its right and y 105 lies below it.
        QCOMPARE(wider.pixelColor(45, 50).alpha(), 0);
        QCOMPARE(wider.pixelColor(20, 105).alpha(), 0);
    }

    void catalogueDefaultsDrawAVisibleBox_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("rectangle") << QStringLiteral("Rectangle");
        QTest::newRow("circle") << QStringLiteral("Circle");
        QTest::newRow("gradient group") << QStringLiteral("GradientGroup");
    }
    void catalogueDefaultsDrawAVisibleBox()
    {
        // A new box straight from the catalogue: a numeric size and angle, an
        // opaque gradient or outline, unturned on screen.
        QFETCH(QString, kind);
        std::shared_ptr<Component> c = ComponentFactory::create(kind);
        c->create();
        // A size of NaN fails this too, since a comparison with NaN is false.
        QVERIFY(c->width() > 0 && c->height() > 0);
        QCOMPARE(c->angle(), 0.0);
        c->draw();
        QCOMPARE(c->displayObject()->rotation(), 0.0);
        // The picture has a margin of 2 on each side for the outer part of the outline. The box
        // starts at x 2, so the probe at x 3 is its second column.
        const QImage shot = Renderer::snapshot(*c->displayObject(), QSize(int(c->width()) + 4, int(c->height()) + 4),
                                               Qt::transparent, QTransform::fromTranslate(2, 2));
        // The middle of the box's left edge shows the outline or the gradient.
        QVERIFY(shot.pixelColor(3, 2 + int(c->height()) / 2).alpha() > 200);
    }

    void gradientGroupRepaintsAtItsNewSize()
    {
        auto group = makeGradient(40, 100);
        group->draw();
        group->setProperty(QStringLiteral("width"), 70, true);
        QVERIFY(group->container()->graphics().commandStrings().contains(QStringLiteral("drawRect(0,0,70,100)")));
        group->setProperty(QStringLiteral("backgroundColor2"), QStringLiteral("0x00FF00"), true);
        // Index 1 is the gradient fill, after the line style. Its colour list shows the new second
        // colour beside the unchanged first one.
        QVERIFY(group->container()->graphics().commandStrings().at(1).contains(QLatin1String("[0xFF0000,0x00FF00]")));
    }

    void gradientGroupResizedFromNoSizeKeepsChildrenNumbers_data()
    {
        QTest::addColumn<Value>("from");
        // Each row is a starting width from which no scale factor can be formed: 200 / 0 is
        // infinite, and the other two give NaN.
        QTest::newRow("zero") << Value(0);
        QTest::newRow("NaN") << Value(NaN);
        QTest::newRow("not numeric") << Value(QStringLiteral("none"));
    }
    void gradientGroupResizedFromNoSizeKeepsChildrenNumbers()
    {
        QFETCH(Value, from);
        auto group = makeGradient(100, 100);
        auto box = makeBox(QStringLiteral("Rectangle"), 40, 20);
        box->setProperty(QStringLiteral("left"), 10);
        group->addChildComponent(box);
        // Setting the width without apply changes the group's own entry and leaves the child as it
        // is, which prepares the bad starting size.
        group->setProperty(QStringLiteral("rawWidth"), from);
        // With apply the group resizes its children by new width over old width. Here that ratio
        // is no usable number, so the child has to keep left 10 and width 40.
        group->setProperty(QStringLiteral("width"), 200, true);
        QCOMPARE(box->left(), 10.0);
        QCOMPARE(box->width(), 40.0);
        // From a real size the children scale.
        group->setProperty(QStringLiteral("width"), 400, true);
        // The earlier step did store 200, so the factor is 400 / 200 = 2, taking left from 10 to
        // 20 and width from 40 to 80.
        QCOMPARE(box->left(), 20.0);
        QCOMPARE(box->width(), 80.0);
    }

    void gradientGroupStoredFormKeepsChildren()
    {
        auto group = makeGradient(120, 80);
        group->addChildComponent(makeBox(QStringLiteral("Circle"), 30, 30));
        const QString stored = group->serialize(QStringLiteral("json"));
        auto read = std::make_shared<GradientGroup>();
        QVERIFY(read->build(stored, QStringLiteral("json")));
        QCOMPARE(read->numChildren(), 1);
        QCOMPARE(read->getChildComponentAtIndex(0)->type(), QStringLiteral("Circle"));
        // Writing the group again must give the same text, which covers the child's properties and
        // not just its kind.
        QCOMPARE(read->serialize(QStringLiteral("json")), stored);
        const std::shared_ptr<Component> copy = group->copy(true);
        // copy() returns the base type, so the kind is checked to show that the result is still a
        // gradient group.
        QCOMPARE(copy->type(), QStringLiteral("GradientGroup"));
        QVERIFY(copy->id() != group->id());
    }

    void sceneMatchesReference()
    {
        // A gradient group holding a rectangle and a circle, drawn by the code
        // and compared with the picture kept beside the tests.
        auto group = makeGradient(120, 80);
        group->setProperty(QStringLiteral("backgroundColor"), QStringLiteral("0xFFF0C0"));
        group->setProperty(QStringLiteral("backgroundColor2"), QStringLiteral("0x80C0FF"));
        group->setProperty(QStringLiteral("backgroundAlpha"), 1);
        auto rect = makeBox(QStringLiteral("Rectangle"), 50, 30);
        rect->setProperty(QStringLiteral("left"), 10);
        rect->setProperty(QStringLiteral("top"), 10);
        rect->setProperty(QStringLiteral("alpha"), 1);
        auto circle = makeBox(QStringLiteral("Circle"), 40, 50, 3);
        circle->setProperty(QStringLiteral("left"), 70);
        circle->setProperty(QStringLiteral("top"), 20);
        circle->setProperty(QStringLiteral("color"), QStringLiteral("0x206020"));
        circle->setProperty(QStringLiteral("alpha"), 1);
        circle->setProperty(QStringLiteral("backgroundColor"), QStringLiteral("0x40C040"));
        circle->setProperty(QStringLiteral("backgroundAlpha"), 0.6);
        // The ellipse is 40 by 50, so the turn can be seen; with equal sides the picture would
        // hardly change.
        circle->setProperty(QStringLiteral("angle"), 20);
        group->addChildComponent(rect);
        group->addChildComponent(circle);
        // Drawing the group draws its children too, so neither the rectangle nor the circle is
        // drawn on its own.
        group->draw();
        const QImage shot = Renderer::snapshot(*group->displayObject(), QSize(124, 84), Qt::white,
                                               QTransform::fromTranslate(2, 2));
        const QImage expected = ReferenceImages::load(shot, dataPath(QStringLiteral("box_scene.png")));
        // Tested before the sizes, so that a missing picture is reported as such and not as a size
        // mismatch.
        QVERIFY2(!expected.isNull(), "missing reference picture");
        QCOMPARE(expected.size(), shot.size());
        const int differing = ReferenceImages::differingPixels(shot, expected);
        // Up to 20 of the 124 * 84 = 10416 pixels may differ. The count is the failure message,
        // which shows how far off the drawing is.
        QVERIFY2(differing <= 20, qPrintable(QString::number(differing)));
    }
};

// This defines main(). The moc output is included after it because the class with Q_OBJECT is
// declared in this source file and not in a header.
QTEST_MAIN(TestBoxes)
#include "tst_boxes.moc"
