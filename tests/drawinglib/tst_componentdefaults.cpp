/*
 * Checks how ComponentDefaults reads a catalogue of component kinds and turns its property records
 * into the values a new component starts with. The tests load either the packaged catalogue or a
 * small JSON text written to a temporary directory, then compare what the lookups for kinds and
 * for premade shapes give back. The manager is one shared instance that the setters change, so the
 * order is reset, load, change, read. Failed loads are observed through the return value, the log
 * and the state of a component created afterwards.
 */
#include "applib/managers/Logger.h"
#include "drawinglib/components/Component.h"
#include "drawinglib/components/ComponentFactory.h"
#include "drawinglib/components/Sketch.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "platform/json/JsonReader.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace kestro;

namespace {
// Scans what has been logged so far for an entry of exactly this level whose text contains the
// part, so the same text at another level does not count. An empty part would match any entry of
// the level.
bool loggedAt(int level, const QString &part)
{
    for (const auto &entry : Logger::Instance().entries())
        if (entry.level == level && entry.message.contains(part))
            return true;
    return false;
}

// The path is returned even if the file could not be opened, so such a failure shows up only when
// the path is loaded. The file goes away with the QTemporaryDir, so the caller must keep dir alive
// for as long as the path is read.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    // On return the destructor of the QFile flushes and closes it, so the load that follows reads
    // the complete content.
    return path;
}
} // namespace

// Qt Test runs each private slot as a test, apart from init and cleanup, which run around every
// test and data row, and the slots ending in _data, which supply the rows for the test of the same
// name.
class TestComponentDefaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Destroying the managers first drops any catalogue and user defaults left by an earlier test
    // or row. The echo is switched off afterwards, so that the setting lands on the Logger
    // instance the test will use.
    void init()
    {
        Manager::destroyAll();
        Logger::Instance().setEchoToDebugOutput(false);
    }
    // Runs after a failed check too, since QVERIFY and QCOMPARE only return from the test
    // function.
    void cleanup() { Manager::destroyAll(); }

    void shippedGroupDefaultsAreTheSevenTexts()
    {
        ComponentDefaults &defaults = ComponentDefaults::Instance();
        QVERIFY(defaults.load(ComponentDefaults::DEFAULT_URL));
        QVERIFY(loggedAt(Logger::INFO, QStringLiteral("Component Defaults loaded.")));
        const Value group = defaults.getProperties(QStringLiteral("Group"));
        const QList<QPair<QString, QString>> expected{
            {"width", "300"}, {"height", "250"}, {"groupBackgroundColor", "0xFFFFFF"}, {"groupBackgroundAlpha", "0"},
            {"visible", "true"}, {"clip", "false"}, {"resizeChildren", "true"}};
        // The count is compared first because the loop below walks the expected names only and
        // would not notice an extra property.
        QCOMPARE(group.keys().size(), expected.size());
        for (const auto &[name, text] : expected) {
            // The type is checked apart from the content: a default stored as the number 300 would
            // give the same text "300" in the next comparison.
            QVERIFY2(group.get(name).isString(), qPrintable(name));
            QCOMPARE(group.get(name).toString(), text);
        }
        // The record of `left` in Component spells its label key with a capital.
        const Value left = defaults.getPropertyInfo(QStringLiteral("Component")).get(QStringLiteral("left"));
        QVERIFY(left.has(QStringLiteral("Description")));
        QVERIFY(!left.has(QStringLiteral("description")));
    }

    void everyKindHasRecordsAndTheDefaultsLaterKindsNeed()
    {
        ComponentDefaults &defaults = ComponentDefaults::Instance();
        QVERIFY(defaults.load(ComponentDefaults::DEFAULT_URL));
        for (const QString &kind : ComponentFactory::kinds()) {
            const Value info = defaults.getPropertyInfo(kind);
            // Ties the factory to the catalogue: a kind that the factory can make but the
            // catalogue does not describe fails here, and so does one described without any
            // records.
            QVERIFY2(info.isRecord() && info.keys().size() > 0, qPrintable(kind));
            // Every inherited record is the base's own object.
            const Value visible = defaults.getPropertyInfo(QStringLiteral("Component")).get(QStringLiteral("visible"));
            // identity() tells which object a value refers to, not what it contains. Sketch must
            // hold the very `visible` record of Component, since the sharing is what lets a
            // default set through one kind show up in another.
            if (kind == QLatin1String("Sketch"))
                QCOMPARE(info.get(QStringLiteral("visible")).identity(), visible.identity());
            // Records meant for the property bar carry what the bar reads.
            for (const QString &name : info.keys()) {
                const Value record = info.get(name);
                // The flag is compared as the text "true"; records with anything else are not held
                // to the checks below.
                if (record.get(QStringLiteral("viewable")).toString() != QLatin1String("true"))
                    continue;
                QVERIFY2(!record.get(QStringLiteral("description")).isUndefined(), qPrintable(kind + "." + name));
                QVERIFY2(!record.get(QStringLiteral("position")).isUndefined(), qPrintable(kind + "." + name));
                // A Number that is shown must state both ends of its range. Other types pass
                // without limits.
                if (record.get(QStringLiteral("type")).toString() == QLatin1String("Number")) {
                    QVERIFY(!record.get(QStringLiteral("minimumValue")).isUndefined());
                    QVERIFY(!record.get(QStringLiteral("maximumValue")).isUndefined());
                }
            }
        }
        // Turning starts from the stored angle: every kind but the plain group
        // (which the catalogue leaves unturned until set) has a numeric default.
        for (const QString &kind : ComponentFactory::kinds()) {
            if (kind == QLatin1String("Group") || kind == QLatin1String("Shape"))
                continue;
            const Value angle = defaults.getProperties(kind).get(QStringLiteral("angle"));
            // The angle may be stored as text; what counts is that toNumber makes a number of it
            // and not NaN.
            QVERIFY2(!angle.isUndefined() && !std::isnan(angle.toNumber()), qPrintable(kind));
        }
        QCOMPARE(defaults.getProperties(QStringLiteral("Image")).get(QStringLiteral("maskType")).toString(),
                 QStringLiteral("Rectangle"));
        const Value gradient = defaults.getProperties(QStringLiteral("GradientGroup"));
        // Only the presence of these names is asked for, so their values can change in the
        // catalogue without touching the test.
        for (const char *name : {"backgroundColor", "backgroundAlpha", "backgroundColor2", "backgroundAlpha2"})
            QVERIFY2(gradient.has(QString::fromLatin1(name)), name);
        const Value text = defaults.getProperties(QStringLiteral("Text")).get(QStringLiteral("text"));
        QVERIFY(text.isString() && !text.toString().isEmpty());
        for (const char *name : {"points", "color", "thickness", "alpha"})
            QVERIFY(defaults.getProperties(QStringLiteral("SketchArrow")).has(QString::fromLatin1(name)));
        QVERIFY(defaults.getProperties(QStringLiteral("SketchFill")).has(QStringLiteral("fillAlpha")));
        for (const char *name : {"x1", "y1", "x2", "y2", "shadow"})
            QVERIFY(defaults.getProperties(QStringLiteral("Arrow")).has(QString::fromLatin1(name)));
    }

    // Each row sets one property on setKind and reads the same property on readKind. An undefined
    // expected value means that readKind must have no value for it.
    void stickyDefaults_data()
    {
        QTest::addColumn<QString>("setKind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<Value>("value");
        QTest::addColumn<QString>("readKind");
        QTest::addColumn<Value>("expected");

        // A user default true as a value reaches every kind with that name.
        QTest::newRow("colour to every kind") << "Sketch" << "color" << Value(255) << "Rectangle" << Value(255);
        QTest::newRow("colour to its own kind") << "Sketch" << "color" << Value(255) << "Sketch" << Value(255);
        // A false one (an opacity of 0) reaches only the kind it was set for, through its record.
        QTest::newRow("zero alpha own kind") << "Sketch" << "alpha" << Value(0) << "Sketch" << Value(0);
        // The zero stays in Sketch's record, so Line still gives the catalogue's own default,
        // which is the text "1" and not a number.
        QTest::newRow("zero alpha other kind") << "Sketch" << "alpha" << Value(0) << "Line" << Value("1");
        // False is not spread by name, yet SketchGroup sees it: the value is written into Group's
        // `clip` record, and SketchGroup inherits that same object.
        QTest::newRow("false through shared record") << "Group" << "clip" << Value(false) << "SketchGroup" << Value(false);
        // Plain truthiness: the text "false" is true as a value and so counts as set.
        QTest::newRow("text false is set") << "Text" << "bold" << Value("false") << "Text" << Value("false");
        // Image has no `family` of its own, and an empty text counts as false, so nothing is
        // carried over and the result stays undefined.
        QTest::newRow("empty text is not set") << "Text" << "family" << Value("") << "Image" << Value();
        // NaN counts as false too, so Rectangle keeps the catalogue's "4".
        QTest::newRow("NaN is not set") << "Sketch" << "thickness" << Value(std::nan("")) << "Rectangle" << Value("4");
        // Records are shared: a heir of the record gets the new default too.
        QTest::newRow("shared record") << "Group" << "clip" << Value("true") << "Shape" << Value("true");
    }

    void stickyDefaults()
    {
        QFETCH(QString, setKind);
        QFETCH(QString, name);
        QFETCH(Value, value);
        QFETCH(QString, readKind);
        QFETCH(Value, expected);
        ComponentDefaults &defaults = ComponentDefaults::Instance();
        QVERIFY(defaults.load(ComponentDefaults::DEFAULT_URL));
        // The default is set after loading and read back without another load. In the first row,
        // 255 set for Sketch's `color` must come back as the `color` of Rectangle.
        defaults.setDefaultProperty(setKind, name, value);
        const Value got = defaults.getProperties(readKind).get(name);
        if (expected.isUndefined())
            QVERIFY2(got.isUndefined(), qPrintable(got.toString()));
        else
            QVERIFY2(got.strictEquals(expected) || (std::isnan(expected.toNumber()) && got.isNumber()),
                     qPrintable(got.toString()));
    }

    void flagsReadWithToBooleanNotTruthiness()
    {
        // The same text "false" that counts as a set user default is a hidden
        // component when read as a flag.
        ComponentDefaults &defaults = ComponentDefaults::Instance();
        QVERIFY(defaults.load(ComponentDefaults::DEFAULT_URL));
        // The default has to be in place before create(), which fills the sketch's own properties
        // from the defaults.
        defaults.setDefaultProperty(QStringLiteral("Sketch"), QStringLiteral("visible"), QStringLiteral("false"));
        auto sketch = std::make_shared<Sketch>();
        sketch->create();
        // The property keeps the text just as it was set; only visible() turns it into a flag.
        QCOMPARE(sketch->getProperty(QStringLiteral("visible")).toString(), QStringLiteral("false"));
        QVERIFY(!sketch->visible());
        // The text "yes" reads as true, so the flag is not simply a comparison with "true".
        sketch->setProperty(QStringLiteral("visible"), QStringLiteral("yes"));
        QVERIFY(sketch->visible());
    }

    void shapeRecords()
    {
        ComponentDefaults &defaults = ComponentDefaults::Instance();
        QVERIFY(defaults.load(ComponentDefaults::DEFAULT_URL));
        // Before any document for the name has been built, both lookups give undefined.
        QVERIFY(defaults.getShapeProperties(QStringLiteral("Star")).isUndefined());
        QVERIFY(defaults.getShapePropertyInfo(QStringLiteral("Star")).isUndefined());

        // Keeps only the parsed value and drops any parse error, so the literals passed in must be
        // valid JSON.
        const auto content = [](const char *json) { return JsonReader::parse(QByteArray(json)).value; };
        defaults.buildShapeProperties(content(R"({"component":{"name":"Star"},"properties":[
            {"name":"points","type":"Number","defaultValue":"5","componentIDs":"Sketch1,Sketch2"},
            {"name":"spin","type":"Angle"}]})"));
        // The first document of a name wins.
        defaults.buildShapeProperties(content(R"({"component":{"name":"Star"},"properties":[
            {"name":"points","defaultValue":"9"}]})"));
        const Value star = defaults.getShapeProperties(QStringLiteral("Star"));
        QCOMPARE(star.get(QStringLiteral("points")).toString(), QStringLiteral("5"));
        // A record without a defaultValue still puts its key into the map, holding undefined. That
        // is why presence and value are checked separately.
        QVERIFY(star.has(QStringLiteral("spin")));
        QVERIFY(star.get(QStringLiteral("spin")).isUndefined());
        // The catalogue's Shape values are written over the shape's own.
        QCOMPARE(star.get(QStringLiteral("width")).toString(), QStringLiteral("300"));
        // The ids are stored as one text, "Sketch1,Sketch2", and come back split at the comma.
        QCOMPARE(defaults.getComponentIDsFromShapeAndProperty(QStringLiteral("Star"), QStringLiteral("points")),
                 QStringList({"Sketch1", "Sketch2"}));
        defaults.setDefaultShapeProperty(QStringLiteral("Star"), QStringLiteral("points"), QStringLiteral("7"));
        QCOMPARE(defaults.getShapeProperties(QStringLiteral("Star")).get(QStringLiteral("points")).toString(),
                 QStringLiteral("7"));
        // A default set for a shape stays with that shape: the kind Sketch has a `points` property
        // as well and must not pick up the 7.
        QVERIFY(defaults.getProperties(QStringLiteral("Sketch")).get(QStringLiteral("points")).toString() != "7");
    }

    // The null QByteArray in the first row stands for no file at all. The other rows are written
    // to disk: one breaks off in the middle of the JSON, the other parses but has no list under
    // "components".
    void unreadableCatalogue_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("{\"components\": [");
        QTest::newRow("no list") << QByteArray("{\"kinds\": []}");
    }

    void unreadableCatalogue()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = bytes.isNull() ? dir.filePath(QStringLiteral("absent.json"))
                                            : writeFile(dir, QStringLiteral("bad.json"), bytes);
        bool called = false;
        ComponentDefaults &defaults = ComponentDefaults::Instance();
        // The callback belongs to a successful load only, so a failed one must return false
        // without calling it.
        QVERIFY(!defaults.load(path, Value::callback([&](const ValueList &) { called = true; })));
        QVERIFY(!called);
        QVERIFY(loggedAt(Logger::FATAL, QStringLiteral("Component Defaults")));
        QCOMPARE(defaults.getProperties(QStringLiteral("Group")).keys().size(), 0);
        // A failed load is not retried behind the caller's back: a new
        // component then only gets its id.
        auto sketch = std::make_shared<Sketch>();
        sketch->create();
        QCOMPARE(sketch->getProperties().keys(), QStringList{QStringLiteral("id")});
        // Each of the three rows expects Sketch1, which holds only because the reset in init
        // restarts the numbering.
        QCOMPARE(sketch->id(), QStringLiteral("Sketch1"));
    }

    // Nothing is loaded by hand here: creating the first component must itself bring in the
    // packaged catalogue. That differs from the failed load above, after which create() does not
    // try again.
    void firstComponentLoadsThePackagedCatalogue()
    {
        auto sketch = std::make_shared<Sketch>();
        sketch->create();
        QVERIFY(ComponentDefaults::Instance().isLoaded());
        QCOMPARE(sketch->getProperty(QStringLiteral("visible")).toString(), QStringLiteral("true"));
    }

    // If the catalogue handed out its own lists and records, a change made in one component would
    // show in every other one of the kind. The test compares identities first, then changes one
    // map and reads the others.
    void listAndRecordDefaultsAreCopiedIntoEachMap()
    {
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("c.json"), R"({"components":[
            {"name":"Thing","properties":[{"name":"points","defaultValue":[1,[2]]},
                                          {"name":"style","defaultValue":{"w":{"x":1}}}]}]})");
        ComponentDefaults &defaults = ComponentDefaults::Instance();
        QVERIFY(defaults.load(path));
        const Value catalogued = defaults.getPropertyInfo(QStringLiteral("Thing"));
        const Value first = defaults.getProperties(QStringLiteral("Thing"));
        const Value second = Value::record();
        // writeProperties fills a record the caller already has, while getProperties returns a new
        // one. Both ways must copy.
        defaults.writeProperties(QStringLiteral("Thing"), second);
        for (const QString &name : {QStringLiteral("points"), QStringLiteral("style")}) {
            const Value held = catalogued.get(name).get(QStringLiteral("defaultValue"));
            QVERIFY(first.get(name).identity() != held.identity());
            QVERIFY(second.get(name).identity() != held.identity());
            // Needed besides the two checks above: one copy shared by both maps would differ from
            // the catalogue's value and still tie the maps together.
            QVERIFY(first.get(name).identity() != second.get(name).identity());
        }
        // Nested lists and records are copied too.
        QVERIFY(first.get(QStringLiteral("points")).at(1).identity() != second.get(QStringLiteral("points")).at(1).identity());
        // The first map's list becomes [1,[2,3]]. The maps read below must still give "1,2", which
        // is how [1,[2]] looks as text, so a copy of the outer list alone would fail.
        first.get(QStringLiteral("points")).at(1).push(3);
        first.get(QStringLiteral("style")).get(QStringLiteral("w")).set(QStringLiteral("x"), 5);
        const Value third = defaults.getProperties(QStringLiteral("Thing"));
        QCOMPARE(third.get(QStringLiteral("points")).toString(), QStringLiteral("1,2"));
        QCOMPARE(third.get(QStringLiteral("style")).get(QStringLiteral("w")).get(QStringLiteral("x")).toNumber(), 1.0);
        QCOMPARE(second.get(QStringLiteral("points")).toString(), QStringLiteral("1,2"));

        // A user default that is a list reaches each map as its own copy too.
        const Value chosen = Value::list({7});
        defaults.setDefaultProperty(QStringLiteral("Thing"), QStringLiteral("points"), chosen);
        const Value fourth = defaults.getProperties(QStringLiteral("Thing"));
        QCOMPARE(fourth.get(QStringLiteral("points")).toString(), QStringLiteral("7"));
        // The caller still holds `chosen`, so a map containing that same object would change along
        // with it.
        QVERIFY(fourth.get(QStringLiteral("points")).identity() != chosen.identity());

        // A premade shape's own records too.
        defaults.buildShapeProperties(JsonReader::parse(QStringLiteral(
            R"({"component":{"name":"Star"},"properties":[{"name":"rays","defaultValue":[5]}]})")).value);
        const Value star = defaults.getShapeProperties(QStringLiteral("Star"));
        // This map's list becomes [5,6]; the next lookup must still give "5".
        star.get(QStringLiteral("rays")).push(6);
        QCOMPARE(defaults.getShapeProperties(QStringLiteral("Star")).get(QStringLiteral("rays")).toString(), QStringLiteral("5"));
    }

    // Kinds are built in list order and a base must already exist by then. Early names Late too
    // soon and gets only `a`, Heir comes after Late and inherits `b`, and the base of Orphan never
    // appears. Neither case makes the load fail.
    void baseMissingOrLaterGivesOwnRecordsOnly()
    {
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("c.json"), R"({"components":[
            {"name":"Early","base":"Late","properties":[{"name":"a","defaultValue":"1"}]},
            {"name":"Late","properties":[{"name":"b","defaultValue":"2"}]},
            {"name":"Orphan","base":"Nowhere","properties":[{"name":"c","defaultValue":"3"},{"name":"c","defaultValue":"4"}]},
            {"name":"Heir","base":"Late","properties":[]}]})");
        ComponentDefaults &defaults = ComponentDefaults::Instance();
        QVERIFY(defaults.load(path));
        QCOMPARE(defaults.getProperties(QStringLiteral("Early")).keys(), QStringList{QStringLiteral("a")});
        // Of two records with the same name in one kind the later wins, 4 over 3. With shape
        // documents of the same name it is the first that wins.
        QCOMPARE(defaults.getProperties(QStringLiteral("Orphan")).get(QStringLiteral("c")).toString(), QStringLiteral("4"));
        QCOMPARE(defaults.getProperties(QStringLiteral("Heir")).get(QStringLiteral("b")).toString(), QStringLiteral("2"));
        QVERIFY(defaults.getPropertyInfo(QStringLiteral("Unknown")).isUndefined());
    }
};

// Runs with a QCoreApplication only, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestComponentDefaults)
#include "tst_componentdefaults.moc"
