#include "applib/ui/UiFixture.h"

#include "applib/application/views/lists/MobileList.h"
#include "applib/managers/Service.h"
#include "drawinglib/application/views/itemrenderers/ShapeTileItemRenderer.h"
#include "drawinglib/components/ShapeComponent.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "drawinglib/managers/Components.h"
#include "drawinglib/managers/Shapes.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Shape.h"
#include "support/Colours.h"
#include "support/ReferenceImages.h"

using namespace kestro;

namespace {

// The server client's "getShape" held back: every request waits until the test answers it.
struct ShapeRequests {
    struct Pending {
        QString name;
        Value callback;
        Value options;
    };
    QList<Pending> pending;
    QStringList asked;

    void install()
    {
        Service::Instance().addService(Shapes::GET_OPERATION, Value::function([this](const ValueList &a) {
            pending << Pending{a.at(0).toString(), a.at(1), a.at(2)};
            asked << a.at(0).toString();
            return Value();
        }));
    }
    // Answers the oldest request for the name with a box of that size.
    void answer(const QString &name, double width, double height)
    {
        for (int i = 0; i < pending.size(); ++i) {
            if (pending[i].name != name)
                continue;
            const Pending p = pending.takeAt(i);
            p.callback(Value::record({{QStringLiteral("shape"), document(name, width, height)}}));
            p.options[QStringLiteral("complete")]();
            return;
        }
        QFAIL("no such request");
    }
    void answerAll(const QString &name, double width, double height)
    {
        while (std::any_of(pending.begin(), pending.end(), [&](const Pending &p) { return p.name == name; }))
            answer(name, width, height);
    }
    // A shape document: one filled rectangle over the whole shape.
    static QString document(const QString &name, double width, double height)
    {
        return QStringLiteral(R"({"content":{"component":{"name":"%1","Shape":{"width":"%2","height":"%3","children":[
            {"Rectangle":{"id":"Rectangle1","width":"%2","height":"%3","color":"0x3366CC","thickness":"8",
             "backgroundColor":"0xE0A458","backgroundAlpha":"1"}}]}},"properties":[]}})")
            .arg(name)
            .arg(width)
            .arg(height);
    }
};

QString commandsOf(const Shape *layer)
{
    QStringList out;
    if (layer)
        for (const auto &command : layer->graphics().commands())
            out << command.toString();
    return out.join(QLatin1Char(' '));
}

Value row(const QString &name)
{
    return Value::record({{QStringLiteral("name"), name}});
}

} // namespace

class TestShapeTile : public QObject {
    Q_OBJECT
    UiFixture f;
    ShapeRequests requests;

    std::shared_ptr<ShapeTileItemRenderer> tile(double side = 240, const QString &name = QStringLiteral("Box"))
    {
        auto t = std::make_shared<ShapeTileItemRenderer>();
        t->setPosition(100, 100);
        f.root->addChild(t);
        t->setData(row(name));
        t->setSize(side, side);
        return t;
    }
    static bool normalLook(const ShapeTileItemRenderer &t)
    {
        return commandsOf(t.border()).contains(QStringLiteral("drawRoundRect(10,10,220,220,5,5)"));
    }
    static bool selectedLook(const ShapeTileItemRenderer &t)
    {
        const QString c = commandsOf(t.border());
        return c.contains(QStringLiteral("drawRect(6.5,6.5,227,227)")) && c.contains(QStringLiteral("drawRect(10,10,220,220)"));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(Fonts::load()); }
    void init()
    {
        f.setUp();
        QVERIFY(ComponentDefaults::Instance().load(ComponentDefaults::DEFAULT_URL));
        requests = {};
        requests.install();
    }
    void cleanup() { f.tearDown(); }

    // The shape is fitted to 85 % of the tile along its longer side and centred.
    void fit_data()
    {
        QTest::addColumn<double>("side");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<QSize>("drawn");
        QTest::newRow("wide") << 240.0 << 200.0 << 100.0 << QSize(204, 102);
        QTest::newRow("tall") << 240.0 << 100.0 << 200.0 << QSize(102, 204);
        QTest::newRow("square") << 240.0 << 100.0 << 100.0 << QSize(204, 204);
        QTest::newRow("small and wide") << 240.0 << 30.0 << 10.0 << QSize(204, 68);
        // 255 x 63.75: geometry keeps half units, and the picture covers it.
        QTest::newRow("another tile") << 300.0 << 400.0 << 100.0 << QSize(255, 64);
    }
    void fit()
    {
        QFETCH(double, side);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(QSize, drawn);
        auto t = tile(side);
        QCOMPARE(requests.asked, QStringList{"Box"});
        QVERIFY(!t->shape());
        QVERIFY(!t->border());
        requests.answer(QStringLiteral("Box"), width, height);
        QVERIFY(t->shape());
        QCOMPARE(std::round(t->shape()->width()), double(drawn.width()));
        QCOMPARE(std::round(t->shape()->height()), double(drawn.height()));
        QCOMPARE(t->picture()->bitmapData().size(), drawn);
        QCOMPARE(t->pictureHolder()->x(), (side - t->shape()->width()) / 2);
        QCOMPARE(t->pictureHolder()->y(), (side - t->shape()->height()) / 2);
        // White square, picture, border, bottom to top; the shape's displays are not the kest's.
        QCOMPARE(t->numChildren(), 2);
        QCOMPARE(t->getChildAt(1), static_cast<DisplayObject *>(t->border()));
        QVERIFY(!Components::Instance().hasEntry(t->shape()->id()));
    }

    // A press lights the border up; a second after the release it is normal again.
    void pressLook()
    {
        auto t = tile();
        requests.answer(QStringLiteral("Box"), 200, 100);
        QVERIFY(normalLook(*t));
        f.press({220, 220});
        QVERIFY(selectedLook(*t));
        f.release({220, 220});
        QVERIFY(selectedLook(*t));
        f.clock->advance(999);
        QVERIFY(selectedLook(*t));
        f.clock->advance(1);
        QVERIFY(normalLook(*t));
    }

    // A press that slides off the tile shows the normal look at once, unless
    // the list holds the tile's row as its selected one.
    void slideOff()
    {
        auto t = tile();
        requests.answer(QStringLiteral("Box"), 200, 100);
        f.press({220, 220});
        f.move({230, 230});
        QVERIFY(selectedLook(*t));
        f.move({500, 220});
        QVERIFY(normalLook(*t));
        f.release({500, 220});
        f.clock->advance(2000);
        QVERIFY(normalLook(*t));

        auto list = std::make_shared<MobileList>();
        list->setSize(750, 600);
        list->setY(400);
        list->itemWidth = 240;
        list->setLayout(MobileList::Layout::Tiled);
        list->setItemRenderer([] {
            auto made = std::make_shared<ShapeTileItemRenderer>();
            made->setSize(240, 240);
            return made;
        });
        f.root->addChild(list);
        f.clock->advance(MobileList::SHOW_SCROLLER_MS);
        list->appendData(Value::list({row(QStringLiteral("Box")), row(QStringLiteral("Box"))}));
        requests.answerAll(QStringLiteral("Box"), 100, 100);
        auto *inList = dynamic_cast<ShapeTileItemRenderer *>(list->getItemRendererAt(1));
        QVERIFY(inList && inList->border());
        list->setSelectedIndex(1);
        f.press({360, 520});
        f.move({700, 520});
        QVERIFY(selectedLook(*inList));
        f.release({700, 520});
    }

    // Laid out several times before its shape arrives, a tile asks at each
    // pass; every answer rebuilds it, and it ends with one picture and one border.
    void severalLayoutsBeforeTheAnswer()
    {
        auto t = tile();
        t->setWidth(240);
        t->updateDisplayList();
        QCOMPARE(requests.asked.size(), 3);
        for (int i = 0; i < 3; ++i) {
            requests.answer(QStringLiteral("Box"), 200, 100 + 50 * i);
            QCOMPARE(t->numChildren(), 2);
        }
        QCOMPARE(t->picture()->bitmapData().size(), QSize(204, 204));
        // With the shape there, layout passes only paint the white square.
        t->updateDisplayList();
        QCOMPARE(requests.asked.size(), 3);
        QCOMPARE(t->numChildren(), 2);
        QVERIFY(normalLook(*t));
    }

    // An answer asked at an earlier layout pass comes after the tile already
    // shows its shape: the new picture keeps the look the tile shows, and a
    // press's return to the normal look keeps its time.
    void laterAnswerKeepsTheLook_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<int>("normalAfterMs");
        QTest::newRow("untouched") << QString() << false << 0;
        QTest::newRow("selected through the row") << QStringLiteral("select") << true << -1;
        QTest::newRow("held down") << QStringLiteral("press") << true << -1;
        QTest::newRow("released half a second ago") << QStringLiteral("release") << true << 500;
    }
    void laterAnswerKeepsTheLook()
    {
        QFETCH(QString, before);
        QFETCH(bool, selected);
        QFETCH(int, normalAfterMs);
        auto t = tile();
        t->updateDisplayList();
        QCOMPARE(requests.asked.size(), 2);
        requests.answer(QStringLiteral("Box"), 200, 100);
        if (before == QLatin1String("select"))
            t->data().get(ShapeTileItemRenderer::DRAW_SELECTED)();
        if (before == QLatin1String("press") || before == QLatin1String("release"))
            f.press({220, 220});
        if (before == QLatin1String("release")) {
            f.release({220, 220});
            f.clock->advance(ShapeTileItemRenderer::PRESS_LOOK_MS - normalAfterMs);
        }
        QCOMPARE(t->picture()->bitmapData().size(), QSize(204, 102));
        requests.answer(QStringLiteral("Box"), 100, 200);
        QCOMPARE(t->picture()->bitmapData().size(), QSize(102, 204));
        QCOMPARE(t->numChildren(), 2);
        QVERIFY(selected ? selectedLook(*t) : normalLook(*t));
        if (normalAfterMs > 0) {
            f.clock->advance(normalAfterMs - 1);
            QVERIFY(selectedLook(*t));
            f.clock->advance(1);
            QVERIFY(normalLook(*t));
        }
    }

    // A reused tile that takes a new row while its shape is on the way draws
    // the new row's shape only, and its selected look leaves the old row.
    void lateAnswerOnAReusedTile()
    {
        const Value first = row(QStringLiteral("Star"));
        const Value second = row(QStringLiteral("Moon"));
        auto t = std::make_shared<ShapeTileItemRenderer>();
        t->setSize(240, 240);
        f.root->addChild(t);
        t->setData(first);
        QVERIFY(first.get(ShapeTileItemRenderer::DRAW_SELECTED).isFunction());
        t->setData(second);
        QVERIFY(!first.has(ShapeTileItemRenderer::DRAW_SELECTED));
        QVERIFY(second.get(ShapeTileItemRenderer::DRAW_SELECTED).isFunction());
        QCOMPARE(t->data().identity(), second.identity());
        QCOMPARE(requests.asked, (QStringList{"Star", "Moon"}));

        requests.answer(QStringLiteral("Star"), 200, 100);
        QVERIFY(!t->shape());
        QCOMPARE(t->numChildren(), 0);
        requests.answer(QStringLiteral("Moon"), 100, 200);
        QVERIFY(t->shape());
        QCOMPARE(t->shape()->shapeName(), QStringLiteral("Moon"));
        QCOMPARE(t->picture()->bitmapData().size(), QSize(102, 204));

        // Back to the first row: the held document answers at once.
        t->setData(first);
        QCOMPARE(t->shape()->shapeName(), QStringLiteral("Star"));
        QVERIFY(!second.has(ShapeTileItemRenderer::DRAW_SELECTED));
        // A row that another tile has taken since keeps that tile's operation.
        auto other = std::make_shared<ShapeTileItemRenderer>();
        other->setSize(240, 240);
        other->setData(first);
        t->setData(second);
        QVERIFY(first.get(ShapeTileItemRenderer::DRAW_SELECTED).isFunction());
    }

    // drawSelected through the row draws nothing before the shape, the selected look after it.
    void drawSelectedThroughTheRow()
    {
        const Value r = row(QStringLiteral("Box"));
        auto t = std::make_shared<ShapeTileItemRenderer>();
        t->setSize(240, 240);
        f.root->addChild(t);
        t->setData(r);
        r.get(ShapeTileItemRenderer::DRAW_SELECTED)();
        t->clearBorder();
        QCOMPARE(t->numChildren(), 0);
        QCOMPARE(t->graphics().commands().size(), size_t(0));
        requests.answer(QStringLiteral("Box"), 100, 100);
        r.get(ShapeTileItemRenderer::DRAW_SELECTED)();
        QVERIFY(selectedLook(*t));
        t->clearBorder();
        QVERIFY(normalLook(*t));
        // A tile that is gone leaves the row's operation harmless.
        const Value call = r.get(ShapeTileItemRenderer::DRAW_SELECTED);
        f.root->removeChild(t.get());
        t.reset();
        QVERIFY(!r.has(ShapeTileItemRenderer::DRAW_SELECTED));
        call();
    }

    void picture()
    {
        f.root->graphics().beginFill(0x141414, 1);
        f.root->graphics().drawRect(0, 0, 750, 500);
        f.root->graphics().endFill();
        auto normal = tile(240);
        normal->setPosition(20, 20);
        requests.answer(QStringLiteral("Box"), 200, 100);
        auto selected = tile(240, QStringLiteral("Tall"));
        selected->setPosition(300, 20);
        requests.answer(QStringLiteral("Tall"), 100, 200);
        selected->drawSelected();
        const QImage shot = f.shot(560, 280);
        // The white square, the shape's fill and border, the tile's black and selected borders.
        QVERIFY(Colours::near(shot.pixelColor(40, 40), QColor(Qt::white), 8));
        QVERIFY(Colours::near(shot.pixelColor(140, 140), QColor(0xE0A458), 8));
        QVERIFY(Colours::near(shot.pixelColor(30, 140), QColor(Qt::black), 8));
        QVERIFY(Colours::near(shot.pixelColor(305 + 5, 140), QColor(0x12AF31), 8));
        const QImage reference =
            ReferenceImages::load(shot, QStringLiteral(KESTRO_TEST_DATA "/drawinglib/views/data/shape_tile.png"));
        QVERIFY(!reference.isNull());
        QVERIFY(ReferenceImages::differingPixels(shot, reference) < 40);
    }
};

QTEST_MAIN(TestShapeTile)
#include "tst_shapetile.moc"
