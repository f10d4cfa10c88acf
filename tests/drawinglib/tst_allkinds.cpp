#include "applib/application/views/Fonts.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "drawinglib/application/models/Asset.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/common/DrawingConstants.h"
#include "drawinglib/components/ComponentFactory.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/components/ShapeComponent.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "drawinglib/managers/Components.h"
#include "drawinglib/managers/Media.h"
#include "drawinglib/managers/Shapes.h"
#include "platform/VirtualClock.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Renderer.h"
#include "platform/json/JsonReader.h"
#include "support/Colours.h"
#include "support/KindsFixture.h"
#include "support/ReferenceImages.h"

#include <QDir>
#include <QtTest>

#include <functional>

using namespace kestro;

// One frame of a kest holding every kind of component, built through the
// model the way the editor builds it (story, Shell > Base > Canvas, factory
// and catalogue, a picture registered with Media, a premade shape from its
// document), drawn by the code and looked at as one picture.

namespace {

constexpr int PAGE = 600;
constexpr int CELL = 150;

QString dataPath(const QString &name)
{
    return QStringLiteral(KESTRO_SOURCE_DIR "/tests/drawinglib/data/") + name;
}

VirtualClock &virtualClock()
{
    return static_cast<VirtualClock &>(Clock::instance());
}


// A house: walls and a door (rectangles) and a filled roof stroke. The
// shape's "wall" colour fans out to the walls' fill, its "roof" colour to the
// roof stroke; the document carries child ids, as server documents do.
const char *const HOUSE_DOCUMENT = R"({"content":{"component":{"name":"House","Shape":{
    "width":"100","height":"100","componentID":"0","children":[
      {"SketchFill":{"id":"SketchFill1","componentID":"1","left":"0","top":"0","width":"100","height":"45",
                     "points":"0,45,50,0,100,45,0,45","thickness":"2","color":"0x000000","fillAlpha":"1"}},
      {"Rectangle":{"id":"Rectangle1","componentID":"2","left":"10","top":"45","width":"80","height":"55",
                    "thickness":"2","color":"0x000000","alpha":"1","backgroundColor":"0xFFFFFF",
                    "backgroundAlpha":"1"}},
      {"Rectangle":{"id":"Rectangle2","componentID":"3","left":"40","top":"65","width":"20","height":"35",
                    "thickness":"2","color":"0x000000","alpha":"1","backgroundColor":"0x804020",
                    "backgroundAlpha":"1"}}]}},
  "properties":[
    {"name":"wall","description":"Walls","type":"Color","defaultValue":"0xFFFFFF","viewable":"true",
     "propertyName":"backgroundColor","componentIDs":"2"},
    {"name":"roof","description":"Roof","type":"Color","defaultValue":"0x000000","viewable":"true",
     "propertyName":"color","componentIDs":"1"}]}})";

// A component of the kind as the editor makes one: the factory, then the
// catalogue's defaults and a fresh id, then the values the tool gives it.
std::shared_ptr<Component> make(const QString &kind, std::initializer_list<std::pair<const QString, Value>> values)
{
    std::shared_ptr<Component> component = ComponentFactory::create(kind);
    if (!component)
        throw std::runtime_error("unknown kind");
    component->create();
    for (const auto &[name, value] : values)
        component->setProperty(name, value);
    return component;
}

// The top-left corner of a grid cell; the kind's drawing sits in the cell's
// upper part, its label below it.
QPoint cellOrigin(int index)
{
    return {(index % 4) * CELL, (index / 4) * CELL};
}

// Where the drawing of the kind in the cell stands on the page.
QRect drawingArea(int index)
{
    const QPoint o = cellOrigin(index);
    return {o.x() + 15, o.y() + 8, 120, 100};
}

int inkPixels(const QImage &page, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (std::max({255 - c.red(), 255 - c.green(), 255 - c.blue()}) > 40)
                ++n;
        }
    return n;
}

bool isUnder(const DisplayObject *object, const DisplayObject *ancestor)
{
    for (const DisplayObject *at = object; at; at = at->parent())
        if (at == ancestor)
            return true;
    return false;
}

std::shared_ptr<Group> childGroup(const std::shared_ptr<Component> &component, int index)
{
    auto group = std::dynamic_pointer_cast<Group>(component);
    return group ? std::dynamic_pointer_cast<Group>(group->getChildComponentAtIndex(index)) : nullptr;
}

// One kind placed in the frame: the component and a colour that only its
// drawing shows.
struct Placed {
    QString kind;
    std::shared_ptr<Component> component;
    QColor colour;
};

} // namespace

class TestAllKinds : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(Fonts::load()); }

    void init()
    {
        QVERIFY(KindsFixture::setUp());
        // The packaged settings (page size, shadow), as the app starts.
        bool configured = false;
        Configuration::Instance().load(QStringLiteral("config/Configuration.xml"), [&configured] { configured = true; });
        virtualClock().advance(10);
        QVERIFY(configured);
        buildFrame();
    }

    void cleanup()
    {
        placed.clear();
        labels.clear();
        story.reset();
        Manager::destroyAll();
    }

    // Every kind in the frame has its own display object in the registry, and
    // it hangs under the page where the kind was placed.
    void everyKindIsDrawnUnderThePage()
    {
        drawFrame();
        const auto shell = story->frames().front()->components().front();
        const std::shared_ptr<DisplayObject> page = Components::Instance().find(shell->id());
        QVERIFY(page);
        QCOMPARE(page, shell->displayObject());

        QSet<const DisplayObject *> seen;
        for (int i = 0; i < int(placed.size()); ++i) {
            const Placed &p = placed[size_t(i)];
            QCOMPARE(p.component->type(), p.kind);
            const std::shared_ptr<DisplayObject> display = Components::Instance().find(p.component->id());
            QVERIFY2(display, qPrintable(p.kind));
            QCOMPARE(display, p.component->displayObject());
            QVERIFY2(isUnder(display.get(), page.get()), qPrintable(p.kind));
            QVERIFY2(!seen.contains(display.get()), qPrintable(p.kind + QStringLiteral(" shares a display object")));
            seen.insert(display.get());
            // Its drawing lies within its own cell of the grid.
            const QRectF bounds = display->getBounds(page.get());
            const QRectF cell(cellOrigin(i), QSizeF(CELL, CELL));
            QVERIFY2(!bounds.isEmpty(), qPrintable(p.kind));
            QVERIFY2(cell.adjusted(-8, -8, 8, 8).contains(bounds),
                     qPrintable(p.kind + QStringLiteral(" at ") + QString::number(bounds.x()) + QLatin1Char(',') +
                                QString::number(bounds.y()) + QLatin1Char(' ') + QString::number(bounds.width()) +
                                QLatin1Char('x') + QString::number(bounds.height())));
        }
        for (const auto &label : labels) {
            QVERIFY(Components::Instance().find(label->id()));
            QVERIFY(isUnder(label->displayObject().get(), page.get()));
        }
        // The premade shape's parts got ids of their own, not the document's.
        const auto &house = placed.back().component;
        QCOMPARE(house->type(), QStringLiteral("Shape"));
        for (const auto &part : std::static_pointer_cast<Group>(house)->getChildComponents()) {
            QVERIFY(part->id() != QLatin1String("SketchFill1") && part->id() != QLatin1String("Rectangle1") &&
                    part->id() != QLatin1String("Rectangle2"));
            QVERIFY(isUnder(Components::Instance().find(part->id()).get(), house->displayObject().get()));
        }
    }

    // The page drawn into a picture: not blank, each kind's colour where it
    // stands, and the same as the reference picture within a tolerance.
    void pageMatchesTheReferencePicture()
    {
        const QImage shot = drawFrame();
        QCOMPARE(shot.size(), QSize(PAGE, PAGE));
        if (const QByteArray folder = qgetenv("KESTRO_WRITE_SCREENSHOTS"); !folder.isEmpty()) {
            QVERIFY(QDir().mkpath(QString::fromLocal8Bit(folder)));
            QVERIFY(shot.save(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("allkinds.png"))));
        }
        QVERIFY(inkPixels(shot, shot.rect()) > 20000);
        for (int i = 0; i < int(placed.size()); ++i) {
            const Placed &p = placed[size_t(i)];
            const int ink = inkPixels(shot, drawingArea(i));
            QVERIFY2(ink > 300, qPrintable(p.kind + QStringLiteral(": ") + QString::number(ink)));
            const int coloured = Colours::countNear(shot, drawingArea(i), p.colour, 16);
            QVERIFY2(coloured > 60, qPrintable(p.kind + QStringLiteral(": ") + QString::number(coloured) +
                                               QStringLiteral(" pixels of ") + p.colour.name()));
            // Its label is drawn below it.
            const QPoint o = cellOrigin(i);
            QVERIFY2(inkPixels(shot, QRect(o.x() + 10, o.y() + 114, 130, 30)) > 40, qPrintable(p.kind));
        }
        // Free-hand fills use even-odd: the star's inner pentagon stays empty.
        QVERIFY(Colours::near(shot.pixelColor(cellOrigin(1) + QPoint(75, 62)), Qt::white, 10));
        QVERIFY(Colours::near(shot.pixelColor(cellOrigin(1) + QPoint(75, 24)), QColor(211, 110, 99), 16));
        // The group paints its background under its children.
        QVERIFY(Colours::near(shot.pixelColor(cellOrigin(11) + QPoint(19, 103)), QColor(0xE8, 0xE8, 0xE8), 6));
        // The image group stretches its picture: the ellipse mask reaches the box's sides.
        QVERIFY(Colours::near(shot.pixelColor(cellOrigin(10) + QPoint(17, 8 + 45)), QColor(220, 30, 30), 16));
        QVERIFY(Colours::near(shot.pixelColor(cellOrigin(10) + QPoint(15 + 118, 8 + 55)), QColor(240, 200, 0), 16));
        // The premade shape's wall colour fanned out to its walls.
        QVERIFY(Colours::near(shot.pixelColor(cellOrigin(13) + QPoint(45, 86)), QColor(0xF0, 0xD0, 0x80), 16));
        QVERIFY(Colours::near(shot.pixelColor(cellOrigin(13) + QPoint(75, 38)), QColor(0xB0, 0x20, 0x20), 16));

        const QImage expected = ReferenceImages::load(shot, dataPath(QStringLiteral("allkinds.png")));
        QVERIFY2(!expected.isNull(), "missing reference picture");
        QCOMPARE(expected.size(), shot.size());
        const int differing = ReferenceImages::differingPixels(shot, expected);
        QVERIFY2(differing <= 300, qPrintable(QString::number(differing)));
    }

    // The frame's stored text reads back into a frame that writes the same
    // text, and that frame, drawn afresh, shows the same page.
    void storedFormRoundTripKeepsThePage()
    {
        const QImage before = drawFrame();
        const auto &frame = story->frames().front();
        const QString text = frame->serialize(QStringLiteral("json"));
        const JsonReader::Result parsed = JsonReader::parse(text);
        QVERIFY(parsed.ok);
        for (const Placed &p : placed)
            QVERIFY2(text.contains(QStringLiteral("{\"") + p.kind + QStringLiteral("\":{")), qPrintable(p.kind));

        Frame read;
        QVERIFY(read.buildFromJSON(text));
        QCOMPARE(read.serialize(QStringLiteral("json")), text);

        // Drawn from nothing, as when a kest is opened again.
        Components::Instance().removeAll();
        const auto shell = read.components().front();
        shell->draw();
        virtualClock().advance(50);
        QVERIFY(shell->displayObject() != story->frames().front()->components().front()->displayObject());
        const QImage after = Renderer::snapshot(*shell->displayObject(), QSize(PAGE, PAGE), Qt::white);
        const int differing = ReferenceImages::differingPixels(before, after);
        QVERIFY2(differing <= 50, qPrintable(QString::number(differing)));
    }

private:
    void buildFrame()
    {
        story = std::make_shared<Story>();
        story->create(1);
        const auto shell = story->frames().front()->components().front();
        const auto base = childGroup(shell, 0);
        const auto canvas = childGroup(base, 0);
        QVERIFY(base && canvas);
        // The editor view's layout: Shell takes the size of its display area
        // (here the page's own) and Base is centred in it. The size goes
        // straight into the map: through setProperty it would scale Base and
        // Canvas from the catalogue's 300 by 250 as well.
        shell->setProperties(Value::record({{"width", story->width()}, {"height", story->height()}}));
        base->setProperty(QStringLiteral("left"), 0);
        base->setProperty(QStringLiteral("top"), 0);
        QCOMPARE(canvas->id(), DrawingConstants::CANVAS_GROUP);

        auto place = [&](const QString &kind, const std::shared_ptr<Component> &component, QColor colour) {
            const int index = int(placed.size());
            const QPoint o = cellOrigin(index);
            // Components stand in their cell's drawing area unless the kind
            // places itself by its end points.
            if (kind != QLatin1String("Line") && kind != QLatin1String("Arrow")) {
                component->setProperty(QStringLiteral("left"), o.x() + 15);
                component->setProperty(QStringLiteral("top"), o.y() + 8);
            }
            canvas->addChildComponent(component);
            auto label = make(QStringLiteral("Text"), {{"text", kind},
                                                       {"size", 16},
                                                       {"color", "0x303030"},
                                                       {"align", "center"},
                                                       {"left", o.x()},
                                                       {"top", o.y() + 112},
                                                       {"width", CELL},
                                                       {"height", 32}});
            canvas->addChildComponent(label);
            labels.push_back(label);
            placed.push_back({kind, component, colour});
        };

        place(QStringLiteral("Sketch"),
              make(QStringLiteral("Sketch"), {{"width", 120},
                                              {"height", 100},
                                              {"points", "5,80,25,20,45,75,65,15,85,70,105,25,115,60"},
                                              {"thickness", 6},
                                              {"color", "0x2050C0"}}),
              QColor(0x20, 0x50, 0xC0));

        // A five-pointed star drawn in one stroke crosses itself.
        place(QStringLiteral("SketchFill"),
              make(QStringLiteral("SketchFill"), {{"width", 120},
                                                  {"height", 100},
                                                  {"points", "60,0,95,100,5,38,115,38,25,100,60,0"},
                                                  {"thickness", 2},
                                                  {"color", "0xC03020"},
                                                  {"fillAlpha", 0.7}}),
              QColor(211, 110, 99));

        place(QStringLiteral("SketchArrow"),
              make(QStringLiteral("SketchArrow"), {{"width", 120},
                                                   {"height", 100},
                                                   {"points", "5,85,30,60,55,50,80,35,100,20,110,12"},
                                                   {"thickness", 5},
                                                   {"color", "0x208040"},
                                                   {"shadow", true}}),
              QColor(0x20, 0x80, 0x40));

        {
            const QPoint o = cellOrigin(3);
            place(QStringLiteral("Line"),
                  make(QStringLiteral("Line"), {{"x1", o.x() + 20},
                                                {"y1", o.y() + 95},
                                                {"x2", o.x() + 130},
                                                {"y2", o.y() + 20},
                                                {"thickness", 8},
                                                {"color", "0x7030A0"}}),
                  QColor(0x70, 0x30, 0xA0));
        }
        {
            const QPoint o = cellOrigin(4);
            place(QStringLiteral("Arrow"),
                  make(QStringLiteral("Arrow"), {{"x1", o.x() + 20},
                                                 {"y1", o.y() + 90},
                                                 {"x2", o.x() + 125},
                                                 {"y2", o.y() + 25},
                                                 {"thickness", 5},
                                                 {"color", "0xE07010"},
                                                 {"shadow", true}}),
                  QColor(0xE0, 0x70, 0x10));
        }

        place(QStringLiteral("Rectangle"),
              make(QStringLiteral("Rectangle"), {{"width", 120},
                                                 {"height", 90},
                                                 {"thickness", 5},
                                                 {"color", "0x203080"},
                                                 {"backgroundColor", "0x90B0F0"},
                                                 {"backgroundAlpha", 1}}),
              QColor(0x90, 0xB0, 0xF0));

        place(QStringLiteral("Circle"),
              make(QStringLiteral("Circle"), {{"width", 120},
                                              {"height", 100},
                                              {"thickness", 5},
                                              {"color", "0x206020"},
                                              {"backgroundColor", "0x90E090"},
                                              {"backgroundAlpha", 1}}),
              QColor(0x90, 0xE0, 0x90));

        place(QStringLiteral("GradientGroup"),
              make(QStringLiteral("GradientGroup"), {{"width", 120},
                                                     {"height", 100},
                                                     {"backgroundColor", "0xFFD040"},
                                                     {"backgroundColor2", "0x4060E0"},
                                                     {"backgroundAlpha", 1},
                                                     {"backgroundAlpha2", 1}}),
              QColor(0xFF, 0xD0, 0x40));

        place(QStringLiteral("Text"),
              make(QStringLiteral("Text"), {{"text", "Hello, kest!"},
                                            {"size", 30},
                                            {"bold", true},
                                            {"color", "0xD02090"},
                                            {"align", "center"},
                                            {"shadow", true},
                                            {"width", 120},
                                            {"height", 100}}),
              QColor(0xD0, 0x20, 0x90));

        // One picture, registered with Media as a new asset, shown twice.
        auto asset = std::make_shared<Asset>();
        asset->create(QStringLiteral("image"), ReferenceImages::quadrants(120, 100));
        Media::Instance().addNewAsset(asset);

        place(QStringLiteral("Image"),
              make(QStringLiteral("Image"), {{"width", 120},
                                             {"height", 100},
                                             {"source", asset->uid()},
                                             {"maskType", "Polygon"},
                                             {"maskPoints", "60,0,120,38,98,100,22,100,0,38,60,0"}}),
              QColor(220, 30, 30));

        {
            // As an imported picture comes in: the group holds the image, and
            // the picture's properties are set on the group, which keeps them
            // in its own map and passes them on.
            auto group = make(QStringLiteral("ImageGroup"), {});
            auto picture = make(QStringLiteral("Image"), {{"left", 0}, {"top", 0}});
            std::static_pointer_cast<Group>(group)->addChildComponent(picture);
            for (const auto &[name, value] : std::initializer_list<std::pair<const QString, Value>>{
                     {"width", 120}, {"height", 100}, {"source", asset->uid()}, {"maskType", "Circle"}, {"stretch", true}})
                group->setProperty(name, value);
            place(QStringLiteral("ImageGroup"), group, QColor(240, 200, 0));
        }

        {
            auto group = make(QStringLiteral("Group"), {{"width", 120},
                                                        {"height", 100},
                                                        {"groupBackgroundColor", "0xE8E8E8"},
                                                        {"groupBackgroundAlpha", 1}});
            auto g = std::static_pointer_cast<Group>(group);
            g->addChildComponent(make(QStringLiteral("Rectangle"), {{"left", 10},
                                                                    {"top", 15},
                                                                    {"width", 55},
                                                                    {"height", 55},
                                                                    {"thickness", 3},
                                                                    {"color", "0x802020"},
                                                                    {"backgroundColor", "0xF08080"},
                                                                    {"backgroundAlpha", 1}}));
            g->addChildComponent(make(QStringLiteral("Circle"), {{"left", 50},
                                                                 {"top", 35},
                                                                 {"width", 60},
                                                                 {"height", 55},
                                                                 {"thickness", 3},
                                                                 {"color", "0x205080"},
                                                                 {"backgroundColor", "0x80C0F0"},
                                                                 {"backgroundAlpha", 1}}));
            place(QStringLiteral("Group"), group, QColor(0xF0, 0x80, 0x80));
        }

        {
            auto group = make(QStringLiteral("SketchGroup"), {{"width", 120}, {"height", 100}});
            auto g = std::static_pointer_cast<Group>(group);
            g->addChildComponent(make(QStringLiteral("Sketch"), {{"left", 0},
                                                                 {"top", 0},
                                                                 {"width", 120},
                                                                 {"height", 60},
                                                                 {"points", "5,30,20,10,35,30,50,10,65,30,80,10,95,30,115,10"},
                                                                 {"thickness", 6},
                                                                 {"color", "0x00A0A0"}}));
            g->addChildComponent(make(QStringLiteral("Sketch"), {{"left", 0},
                                                                 {"top", 40},
                                                                 {"width", 120},
                                                                 {"height", 60},
                                                                 {"points", "5,40,30,10,60,40,90,10,115,40"},
                                                                 {"thickness", 4},
                                                                 {"color", "0xA000A0"}}));
            place(QStringLiteral("SketchGroup"), group, QColor(0x00, 0xA0, 0xA0));
        }

        {
            // The premade shape arrives as a document, is held by Shapes and
            // built from it; its own colours then fan out to its parts.
            const JsonReader::Result document = JsonReader::parse(QString::fromUtf8(HOUSE_DOCUMENT));
            QVERIFY(document.ok);
            Shapes::Instance().setShape(QStringLiteral("House"), document.value);
            std::shared_ptr<ShapeComponent> house;
            Shapes::Instance().loadShape(QStringLiteral("House"),
                                         [&house](const std::shared_ptr<ShapeComponent> &shape) { house = shape; });
            QVERIFY(house);
            house->setProperty(QStringLiteral("wall"), QStringLiteral("0xF0D080"));
            house->setProperty(QStringLiteral("roof"), QStringLiteral("0xB02020"));
            place(QStringLiteral("Shape"), house, QColor(0xB0, 0x20, 0x20));
        }

        // The two free cells hold a title.
        auto title = make(QStringLiteral("Text"), {{"text", "Every kind of component in one frame"},
                                                   {"size", 22},
                                                   {"bold", true},
                                                   {"color", "0x12AF31"},
                                                   {"align", "center"},
                                                   {"left", 2 * CELL + 10},
                                                   {"top", 3 * CELL + 30},
                                                   {"width", 2 * CELL - 20},
                                                   {"height", 90}});
        canvas->addChildComponent(title);
        labels.push_back(title);
    }

    // Draws the frame's tree, lets the pictures' first-build timers run and
    // takes the page as a picture.
    QImage drawFrame()
    {
        const auto shell = story->frames().front()->components().front();
        shell->draw();
        virtualClock().advance(50);
        return Renderer::snapshot(*shell->displayObject(), QSize(PAGE, PAGE), Qt::white);
    }

    std::shared_ptr<Story> story;
    std::vector<Placed> placed;
    std::vector<std::shared_ptr<Component>> labels;
};

QTEST_MAIN(TestAllKinds)
#include "tst_allkinds.moc"
