#include <limits>
#include "applib/managers/Logger.h"
#include "applib/managers/Service.h"
#include "drawinglib/components/ComponentFactory.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/components/ShapeComponent.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "drawinglib/managers/Components.h"
#include "drawinglib/managers/Shapes.h"
#include "platform/VirtualClock.h"
#include "platform/json/JsonReader.h"
#include "platform/securestore/SecureStore.h"
#include "platform/storage/StorageDirectory.h"
#include "support/FakeSecureStore.h"
#include "support/TestHttpServer.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace kestro;

namespace {

// The client's "getShape" in miniature: (name, callback, options), a GET of
// the shape's content, answered as {shape: text} or the failure result.
class ShapeClient : public Service {
public:
    ShapeClient()
    {
        _serviceURL = baseURL;
        Service::Instance().addService(Shapes::GET_OPERATION, Value::function([this](const ValueList &a) {
            const QString name = a.at(0).toString();
            const Value callback = a.at(1), options = a.at(2);
            makeURLRequest(_serviceURL + "/shapes/" + pathSegment(name) + "/content?v=2",
                           Value::callback([callback, options](const ValueList &r) {
                               if (!r.at(0).isString()) {
                                   options["complete"]();
                                   callback(Value::record({{"status", false}}));
                                   return;
                               }
                               callback(Value::record({{"shape", r.at(0)}}));
                               options["complete"]();
                           }));
            return Value();
        }));
    }
    static ShapeClient &Instance() { return CreateInstance<ShapeClient>(); }
    static inline QString baseURL;
};

// A star: a rectangle (componentID "2"), and a group (componentID "1")
// holding a circle (componentID "3") and a rectangle whose componentID is the
// number 2. Records: "color" sets `color` on "2,3"; "edge" sets `lineWidth` on
// "1"; "width" (an own name of the shape) would set `color` on "2".
QByteArray starDocument(const QString &rootExtra = QString(), const QString &moreRecords = QString())
{
    const QString text = QStringLiteral(R"({"content":{"component":{"name":"Star","Shape":{)") + rootExtra +
                         QStringLiteral(R"("width":"100","height":"50","componentID":"0","children":[
        {"Rectangle":{"id":"Rectangle1","componentID":"2","left":"10","width":"20","height":"10","color":"1"}},
        {"Group":{"id":"Group1","componentID":"1","left":"40","width":"40","height":"40","children":[
            {"Circle":{"id":"Circle1","componentID":"3","width":"10","height":"10","color":"1"}},
            {"Rectangle":{"id":"Rectangle2","componentID":2,"width":"5","height":"5","color":"1"}}]}}]}},
      "properties":[
        {"name":"color","description":"Colour","type":"Color","defaultValue":"0xFF0000","viewable":"true",
         "propertyName":"color","componentIDs":"2,3"},
        {"name":"edge","description":"Edge","type":"Number","defaultValue":"2",
         "propertyName":"lineWidth","componentIDs":"1"},
        {"name":"width","propertyName":"color","componentIDs":"2"})") +
                         moreRecords + QStringLiteral("]}}");
    return text.toUtf8();
}

std::vector<std::shared_ptr<Component>> descendants(const Component &root)
{
    std::vector<std::shared_ptr<Component>> all;
    std::function<void(const Component &)> walk = [&](const Component &at) {
        if (const auto *group = dynamic_cast<const Group *>(&at))
            for (const auto &child : group->getChildComponents()) {
                all.push_back(child);
                walk(*child);
            }
    };
    walk(root);
    return all;
}

std::shared_ptr<Component> byComponentID(const Component &root, const Value &componentID)
{
    for (const auto &c : descendants(root))
        if (c->getProperty("componentID").strictEquals(componentID))
            return c;
    return nullptr;
}

int warnings(const QString &containing)
{
    int n = 0;
    for (const auto &entry : Logger::Instance().entries())
        if (entry.level == Logger::WARN && entry.message.contains(containing))
            ++n;
    return n;
}

} // namespace

class TestShapes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        storage = std::make_unique<QTemporaryDir>();
        StorageDirectory::instance().setRoot(storage->path());
    }

    void init()
    {
        Manager::destroyAll();
        Clock::install(std::make_unique<VirtualClock>());
        SecureStore::install(std::make_unique<FakeSecureStore>());
        Logger::Instance().setEchoToDebugOutput(false);
        ComponentDefaults::Instance().load(ComponentDefaults::DEFAULT_URL);
        server = std::make_unique<TestHttpServer>();
        QVERIFY(server->start());
        ShapeClient::baseURL = server->url("/api");
        ShapeClient::Instance();
    }

    void cleanup()
    {
        Manager::destroyAll();
        server.reset();
    }

    // The first load asks the server; later loads build from memory before returning.
    void loadFetchesOnceThenBuildsFromMemory()
    {
        server->setReply("/api/shapes/Star/content", TestHttpServer::Reply::json(starDocument()));
        QList<std::shared_ptr<ShapeComponent>> shapes;
        const auto collect = [&](const std::shared_ptr<ShapeComponent> &s) { shapes << s; };

        Shapes::Instance().loadShape("Star", collect);
        QCOMPARE(shapes.size(), 0);
        QTRY_COMPARE(shapes.size(), 1);
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(server->requests()[0].query(), QByteArray("v=2"));

        const auto &first = shapes[0];
        QCOMPARE(first->type(), QStringLiteral("Shape"));
        QCOMPARE(first->shapeName(), QStringLiteral("Star"));
        // create() and the reader's create() each take a number of the name.
        QCOMPARE(first->id(), QStringLiteral("Star2"));
        QCOMPARE(first->width(), 100.0);
        QCOMPARE(first->numChildren(), 2);
        QVERIFY(!first->parent());
        QVERIFY(!first->displayObject());
        QVERIFY(ComponentDefaults::Instance().getShapePropertyInfo("Star").get("color").isRecord());
        // The shape's records bring their defaults into its map.
        QCOMPARE(first->getProperty("edge").toString(), QStringLiteral("2"));

        Shapes::Instance().loadShape("Star", collect);
        QCOMPARE(shapes.size(), 2);
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(shapes[1]->id(), QStringLiteral("Star4"));

        const JsonReader::Result held = JsonReader::parse(Shapes::Instance().getShape("Star"));
        QVERIFY(held.ok);
        QCOMPARE(held.value["content"]["component"]["name"].toString(), QStringLiteral("Star"));
        QVERIFY(Shapes::Instance().getShapes().contains("Star"));
    }

    // Two shapes from one document share no id, at any depth; the fan-out
    // keys stay, and the held document keeps the ids it came with.
    void everyBuiltShapeHasItsOwnIds_data()
    {
        QTest::addColumn<QString>("rootExtra");
        QTest::newRow("document without a root id") << QString();
        QTest::newRow("document with a root id") << QStringLiteral(R"("id":"Star1",)");
    }
    void everyBuiltShapeHasItsOwnIds()
    {
        QFETCH(QString, rootExtra);
        Shapes::Instance().setShape("Star", JsonReader::parse(starDocument(rootExtra)).value);
        std::shared_ptr<ShapeComponent> a, b;
        Shapes::Instance().loadShape("Star", [&](const std::shared_ptr<ShapeComponent> &s) { a = s; });
        Shapes::Instance().loadShape("Star", [&](const std::shared_ptr<ShapeComponent> &s) { b = s; });
        QVERIFY(a && b);

        QSet<QString> ids{a->id(), b->id()};
        const auto da = descendants(*a), db = descendants(*b);
        QCOMPARE(int(da.size()), 4);
        for (const auto &c : da)
            ids.insert(c->id());
        for (const auto &c : db)
            ids.insert(c->id());
        QCOMPARE(ids.size(), 10);
        for (const char *documentId : {"Star1", "Rectangle1", "Rectangle2", "Group1", "Circle1"})
            QVERIFY2(!ids.contains(QLatin1String(documentId)), documentId);
        for (size_t i = 0; i < da.size(); ++i) {
            QCOMPARE(da[i]->type(), db[i]->type());
            QVERIFY(da[i]->id().startsWith(da[i]->type()));
            QVERIFY(da[i]->getProperty("componentID").strictEquals(db[i]->getProperty("componentID")));
        }
        QVERIFY(Shapes::Instance().getShape("Star").contains(QLatin1String("\"Rectangle1\"")));

        // Drawn side by side, the two show their parts through display objects of their own.
        a->draw();
        b->draw();
        for (size_t i = 0; i < da.size(); ++i) {
            QVERIFY(da[i]->displayObject() && db[i]->displayObject());
            QVERIFY(da[i]->displayObject() != db[i]->displayObject());
        }
    }

    // Fan-out by componentID text, at any depth; the shape keeps the value too.
    void shapePropertyFansOutToAddressedDescendants()
    {
        Shapes::Instance().setShape("Star", JsonReader::parse(starDocument()).value);
        std::shared_ptr<ShapeComponent> shape;
        Shapes::Instance().loadShape("Star", [&](const std::shared_ptr<ShapeComponent> &s) { shape = s; });
        QVERIFY(shape);

        shape->setProperty("color", 255, true);
        QCOMPARE(shape->getProperty("color"), Value(255));
        QCOMPARE(byComponentID(*shape, "2")->getProperty("color"), Value(255));
        QCOMPARE(byComponentID(*shape, "3")->getProperty("color"), Value(255));
        QVERIFY(byComponentID(*shape, "3")->parent() != shape); // the circle is a grandchild
        // The number 2 is not the text "2".
        QCOMPARE(byComponentID(*shape, 2)->getProperty("color").toString(), QStringLiteral("1"));
        QVERIFY(byComponentID(*shape, "1")->getProperty("color").isUndefined());

        shape->setProperty("edge", 6, false);
        QCOMPARE(byComponentID(*shape, "1")->getProperty("lineWidth"), Value(6));
        QVERIFY(byComponentID(*shape, "2")->getProperty("lineWidth").isUndefined());
    }

    // Own names act on the shape as on a group and never fan out, even when a record has the name.
    void ownNamesActLikeAGroupsAndDoNotFanOut()
    {
        Shapes::Instance().setShape("Star", JsonReader::parse(starDocument()).value);
        std::shared_ptr<ShapeComponent> shape;
        Shapes::Instance().loadShape("Star", [&](const std::shared_ptr<ShapeComponent> &s) { shape = s; });
        QVERIFY(shape);
        const auto rect = byComponentID(*shape, "2");
        shape->setProperty("width", 200);
        QCOMPARE(shape->width(), 200.0);
        QCOMPARE(rect->left(), 20.0);
        QCOMPARE(rect->width(), 40.0);
        QCOMPARE(rect->getProperty("color").toString(), QStringLiteral("1"));
    }

    // A value that equals nothing, not even itself, must not make the
    // drawing start itself again while it pushes the map out.
    void ownNameThatEqualsNothingDrawsOnce_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("left") << QStringLiteral("left");
        QTest::newRow("width") << QStringLiteral("width");
        QTest::newRow("visible") << QStringLiteral("visible");
        QTest::newRow("angle") << QStringLiteral("angle");
        QTest::newRow("backgroundAlpha") << QStringLiteral("backgroundAlpha");
        QTest::newRow("groupBackgroundAlpha") << QStringLiteral("groupBackgroundAlpha");
    }

    void ownNameThatEqualsNothingDrawsOnce()
    {
        QFETCH(QString, name);
        Shapes::Instance().setShape("Star", JsonReader::parse(starDocument()).value);
        std::shared_ptr<ShapeComponent> shape;
        Shapes::Instance().loadShape("Star", [&](const std::shared_ptr<ShapeComponent> &s) { shape = s; });
        QVERIFY(shape);
        shape->setProperty(name, std::numeric_limits<double>::quiet_NaN());
        shape->draw();
        QVERIFY(std::isnan(shape->getProperty(name).toNumber()));
        QVERIFY(shape->getComponent());
    }

    // A document whose records address each other round the shape itself
    // must not recurse without end.
    void circularRecordsStopWithAWarning()
    {
        const QString loop = QStringLiteral(
            R"(,{"name":"tint","propertyName":"shade","componentIDs":"0,2"},{"name":"shade","propertyName":"tint","componentIDs":"0,3"})");
        Shapes::Instance().setShape("Star", JsonReader::parse(starDocument(QString(), loop)).value);
        std::shared_ptr<ShapeComponent> shape;
        Shapes::Instance().loadShape("Star", [&](const std::shared_ptr<ShapeComponent> &s) { shape = s; });
        QVERIFY(shape);
        shape->setProperty("tint", 7, true);
        QCOMPARE(shape->getProperty("tint"), Value(7));
        QCOMPARE(shape->getProperty("shade"), Value(7));
        QCOMPARE(byComponentID(*shape, "2")->getProperty("shade"), Value(7));
        QCOMPARE(byComponentID(*shape, "3")->getProperty("tint"), Value(7));
        QCOMPARE(warnings("without end"), 1);

        // A finite chain through the shape itself still works.
        const QString chain = QStringLiteral(R"(,{"name":"all","propertyName":"color","componentIDs":"0"})");
        Manager::destroyAll();
        Logger::Instance().setEchoToDebugOutput(false);
        ComponentDefaults::Instance().load(ComponentDefaults::DEFAULT_URL);
        Shapes::Instance().setShape("Star", JsonReader::parse(starDocument(QString(), chain)).value);
        Shapes::Instance().loadShape("Star", [&](const std::shared_ptr<ShapeComponent> &s) { shape = s; });
        shape->setProperty("all", 99);
        QCOMPARE(byComponentID(*shape, "3")->getProperty("color"), Value(99));
        QCOMPARE(warnings("without end"), 0);
    }

    // Shapes nested in shapes, all carrying the componentID that a record of
    // theirs addresses: every nested shape fans out again over what the outer
    // walk reaches anyway. The fan-out walks each component once, so a deep
    // nest finishes at once (it took seconds at five levels, minutes at six).
    void nestedShapesFanOutOnce_data()
    {
        QTest::addColumn<int>("levels");
        QTest::newRow("five levels") << 5;
        QTest::newRow("forty levels") << 40;
    }

    void nestedShapesFanOutOnce()
    {
        QFETCH(int, levels);
        QString tree = QStringLiteral(R"({"Rectangle":{"componentID":"0","width":"1","height":"1"}})");
        for (int i = 1; i < levels; ++i)
            tree = QStringLiteral(R"({"Shape":{"name":"Nest","componentID":"0","children":[%1]}})").arg(tree);
        const QString document =
            QStringLiteral(R"({"content":{"component":{"name":"Nest","Shape":{"componentID":"0","children":[%1]}},)"
                           R"("properties":[{"name":"tint","propertyName":"tint","componentIDs":"0"}]}})")
                .arg(tree);
        Shapes::Instance().setShape("Nest", JsonReader::parse(document.toUtf8()).value);
        std::shared_ptr<ShapeComponent> shape;
        Shapes::Instance().loadShape("Nest", [&](const std::shared_ptr<ShapeComponent> &s) { shape = s; });
        QVERIFY(shape);
        QCOMPARE(int(descendants(*shape).size()), levels);

        shape->setProperty("tint", 5, true);
        QCOMPARE(shape->getProperty("tint"), Value(5));
        for (const auto &c : descendants(*shape))
            QCOMPARE(c->getProperty("tint"), Value(5));
        // The root addresses itself through its own record: stopped there, once.
        QCOMPARE(warnings("without end"), 1);
    }

    // A failed fetch builds nothing, holds nothing and is logged; the next load asks again.
    void failedFetchBuildsNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("server error") << 500 << QByteArray("{}");
        QTest::newRow("not JSON") << 200 << QByteArray("<html>busy</html>");
        QTest::newRow("JSON, not a shape") << 200 << QByteArray(R"({"content":{"component":{"name":"Star"}}})");
        QTest::newRow("a JSON text") << 200 << QByteArray(R"("Star")");
    }
    void failedFetchBuildsNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const QByteArray path = "/api/shapes/Star/content";
        server->queueReply(path, TestHttpServer::Reply::text(body, status));
        server->setReply(path, TestHttpServer::Reply::json(starDocument()));
        int calls = 0;
        Shapes::Instance().loadShape("Star", [&](const std::shared_ptr<ShapeComponent> &) { ++calls; });
        QTRY_VERIFY(warnings("Star") > 0);
        QTest::qWait(20);
        QCOMPARE(calls, 0);
        QVERIFY(Shapes::Instance().getShape("Star").isNull());
        QVERIFY(!ComponentDefaults::Instance().getShapePropertyInfo("Star").isRecord());

        Shapes::Instance().loadShape("Star", [&](const std::shared_ptr<ShapeComponent> &) { ++calls; });
        QTRY_COMPARE(calls, 1);
        QCOMPARE(server->requestsTo(path).size(), 2);
    }

    void withoutTheOperationNothingIsAsked()
    {
        Manager::destroyAll();
        Logger::Instance().setEchoToDebugOutput(false);
        int calls = 0;
        Shapes::Instance().loadShape("Star", [&](const std::shared_ptr<ShapeComponent> &) { ++calls; });
        QCOMPARE(calls, 0);
        QCOMPARE(warnings("getShape"), 1);
    }

    // A shape read from a stored frame before any document of its name keeps
    // shape-level values to itself; once a document arrives they fan out.
    void storedShapeFansOutOnlyAfterALoad()
    {
        const QString stored = QStringLiteral(
            R"({"Shape":{"id":"Star9","name":"Star","color":"1","children":[{"Rectangle":{"id":"Rectangle9","componentID":"2","color":"5"}}]}})");
        auto shape = std::dynamic_pointer_cast<ShapeComponent>(ComponentFactory::createForStored("Shape"));
        QVERIFY(shape);
        QVERIFY(shape->build(stored, "json"));
        QCOMPARE(shape->id(), QStringLiteral("Star9"));
        QCOMPARE(shape->numChildren(), 1);
        // The stored form is the group's: the shape's own members as read,
        // and a second reading writes the same text.
        const QString written = shape->serialize("json");
        QVERIFY(written.startsWith(QLatin1String(R"({"Shape":{"id":"Star9","name":"Star","color":"1","children":[)")));
        auto again = ComponentFactory::createForStored("Shape");
        QVERIFY(again->build(written, "json"));
        QCOMPARE(again->serialize("json"), written);
        const auto child = shape->getChildComponentAtIndex(0);
        shape->setProperty("color", 255);
        QCOMPARE(shape->getProperty("color"), Value(255));
        QCOMPARE(child->getProperty("color").toString(), QStringLiteral("5"));

        Shapes::Instance().setShape("Star", JsonReader::parse(starDocument()).value);
        Shapes::Instance().loadShape("Star", [](const std::shared_ptr<ShapeComponent> &) {});
        shape->setProperty("color", 128);
        QCOMPARE(child->getProperty("color"), Value(128));
        // Reading it kept its stored id and children's ids.
        QCOMPARE(child->id(), QStringLiteral("Rectangle9"));
    }

    void createWithAndWithoutRecords()
    {
        ShapeComponent unnamed;
        unnamed.setProperty("width", 40);
        unnamed.create();
        QVERIFY(unnamed.getProperty("id").isUndefined());
        QCOMPARE(unnamed.width(), 40.0);

        // No records for the name: the map stays, with an id and the name.
        ShapeComponent unknown;
        unknown.setProperty("name", "Moon");
        unknown.setProperty("width", 40);
        unknown.create();
        QCOMPARE(unknown.id(), QStringLiteral("Moon1"));
        QCOMPARE(unknown.shapeName(), QStringLiteral("Moon"));
        QCOMPARE(unknown.width(), 40.0);

        // With records the map is replaced by their defaults and the kind's.
        ComponentDefaults::Instance().buildShapeProperties(JsonReader::parse(starDocument()).value["content"]);
        ShapeComponent known;
        known.setProperty("name", "Star");
        known.setProperty("left", 40);
        known.create();
        QCOMPARE(known.id(), QStringLiteral("Star1"));
        QVERIFY(known.getProperty("left").isUndefined());
        QCOMPARE(known.getProperty("color").toString(), QStringLiteral("0xFF0000"));
        QCOMPARE(known.getProperty("resizeChildren").toString(), QStringLiteral("true"));
    }

private:
    std::unique_ptr<TestHttpServer> server;
    std::unique_ptr<QTemporaryDir> storage;
};

QTEST_GUILESS_MAIN(TestShapes)
#include "tst_shapes.moc"
