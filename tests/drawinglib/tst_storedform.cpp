/*
 * Checks the JSON text that frames and components are stored as, from both ends: what serialize
 * writes for a tree built in code, and what build makes of stored text. Most round trips go text
 * to tree to text and compare either the strings or the parsed Values, walked by the small helpers
 * at the top. Alongside the text, the tests watch shared state that reading changes: the kind
 * counters and known ids in Components, and the log entries. That state is global, so a test
 * depends on the reset and the loading of defaults done before it.
 */
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/components/ImageGroup.h"
#include "drawinglib/components/Image.h"
#include "drawinglib/components/Line.h"
#include "drawinglib/components/Sketch.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "drawinglib/managers/Components.h"
#include "platform/json/JsonReader.h"

#include <QFile>
#include <QJsonDocument>
#include <QtTest>

#include <functional>

using namespace kestro;

namespace {
// Returns a null string when the file can't be opened, with no message of its own. A test that
// needs the content has to check the length itself.
QString fixture(const QString &name)
{
    // The path is joined by literal concatenation, so KESTRO_SOURCE_DIR must be defined as a
    // quoted string in the build.
    QFile file(QStringLiteral(KESTRO_SOURCE_DIR "/tests/drawinglib/data/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Drops whatever else the parse result carries. Callers find a failed parse by looking at the kind
// of the value or at its members.
Value parse(const QString &text)
{
    return JsonReader::parse(text).value;
}

// The only member of a component's text, and its name.
std::pair<QString, Value> only(const Value &object)
{
    // The argument must be a record, since its data is dereferenced unchecked. A record with no
    // member or with several gives an empty name, so a comparison with an expected kind fails
    // instead of reading the wrong member.
    const auto &entries = object.recordData()->entries();
    return entries.size() == 1 ? entries.front() : std::pair<QString, Value>{QString(), Value()};
}

// Member for member, in order: names, string values, and arrays element by element.
bool sameMembers(const Value &a, const Value &b, QString *where)
{
    // Kinds are settled first, so below this point both sides can be handled by looking at a
    // alone.
    if (a.isRecord() != b.isRecord() || a.isList() != b.isList()) {
        *where = QStringLiteral("kinds differ");
        return false;
    }
    if (a.isList()) {
        if (a.size() != b.size()) {
            *where = QStringLiteral("list sizes differ");
            return false;
        }
        // The index of a differing element isn't added to the path; the text in where names record
        // members only.
        for (int i = 0; i < a.size(); ++i)
            if (!sameMembers(a.at(i), b.at(i), where))
                return false;
        return true;
    }
    if (a.isRecord()) {
        // Key lists are compared in order, so the same members written in another order count as a
        // difference.
        if (a.keys() != b.keys()) {
            *where = a.keys().join(',') + QStringLiteral(" vs ") + b.keys().join(',');
            return false;
        }
        // The path grows from the inside out as the calls return. If the ids under Group are A and
        // B, the leaf writes "A vs B", the inner record makes it "id/A vs B" and the outer one
        // "Group/id/A vs B".
        for (const QString &key : a.keys())
            if (!sameMembers(a.get(key), b.get(key), where)) {
                where->prepend(key + QLatin1Char('/'));
                return false;
            }
        return true;
    }
    // A strict comparison keeps a stored "600" from passing as the number 600, which would hide a
    // change of type in the written text.
    if (!a.strictEquals(b)) {
        *where = a.toString() + QStringLiteral(" vs ") + b.toString();
        return false;
    }
    return true;
}

// The level has to match exactly; an entry of a higher level doesn't count. The message need only
// contain the part.
bool logged(int level, const QString &part)
{
    for (const auto &entry : Logger::Instance().entries())
        if (entry.level == level && entry.message.contains(part))
            return true;
    return false;
}
} // namespace

// Qt Test runs init and cleanup around each test function, and for a function with a _data partner
// around each row. The private slots are found by name, so a _data slot must keep the name of its
// test.
class TestStoredForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Several tests compare absolute counts, such as three groups after one read, so counts
        // left over from an earlier row would break them.
        Manager::destroyAll();
        Logger::Instance().setEchoToDebugOutput(false);
        // These sizes come back as the 600 by 600 of Base and Canvas in the new story test.
        Configuration::Instance().setProperty(QStringLiteral("StoryWidth"), QStringLiteral("600"));
        Configuration::Instance().setProperty(QStringLiteral("StoryHeight"), QStringLiteral("600"));
        // Supplies the values for entries that stored text leaves out, such as the visible flag of
        // a sketch that was stored without one.
        ComponentDefaults::Instance().load(ComponentDefaults::DEFAULT_URL);
    }
    void cleanup() { Manager::destroyAll(); }

    // Walks the written text one level at a time, Shell, Base, Canvas and then the stroke, and
    // checks the exact set of members at each level.
    void newStoryWithAStrokeGivesTheStoredForm()
    {
        Story story;
        story.create();
        // The casts give the groups that live in the story's own frame, so the stroke added to the
        // canvas shows up when that frame is serialized.
        const auto shell = std::dynamic_pointer_cast<Group>(story.frames().front()->components().front());
        const auto canvas = std::dynamic_pointer_cast<Group>(
            std::dynamic_pointer_cast<Group>(shell->getChildComponentAtIndex(0))->getChildComponentAtIndex(0));
        auto stroke = std::make_shared<Sketch>();
        stroke->create();
        canvas->addChildComponent(stroke);

        const Value text = parse(story.frames().front()->serialize(QStringLiteral("json")));
        QVERIFY(text.isRecord());
        using Members = QList<QPair<QString, QString>>;
        // Returns the children so that the next call can go one level down, or a default Value on
        // a mismatch. QVERIFY can't be used inside, because on failure it returns without a value;
        // the warnings stand in for it, though a wrong kind gives none.
        const std::function<Value(const Value &, const QString &, const Members &)> check =
            [](const Value &component, const QString &kind, const Members &members) -> Value {
            const auto [name, object] = only(component);
            if (name != kind)
                return Value();
            QStringList expectedKeys;
            for (const auto &[key, value] : members) {
                expectedKeys << key;
                // The type is tested as well as the text, so a width written as the bare number
                // 600 fails even though it prints the same.
                if (!object.get(key).isString() || object.get(key).toString() != value) {
                    qWarning() << kind << key << object.get(key).toString();
                    return Value();
                }
            }
            // The children member is a list, so it can't go through the string check above and
            // joins the expected names here.
            expectedKeys << QStringLiteral("children");
            // Sorting both lists makes order irrelevant at this point, while a missing or an extra
            // member still fails.
            QStringList keys = object.keys();
            keys.sort();
            expectedKeys.sort();
            if (keys != expectedKeys) {
                qWarning() << keys << expectedKeys;
                return Value();
            }
            return object.get(QStringLiteral("children"));
        };
        const Value shellChildren = check(text, QStringLiteral("Group"),
            {{"id", "Shell"}, {"width", "300"}, {"height", "250"}, {"left", "0"}, {"top", "0"},
             {"groupBackgroundColor", "0xffffff"}, {"groupBackgroundAlpha", "1"}, {"visible", "true"},
             {"clip", "true"}, {"resizeChildren", "true"}});
        QCOMPARE(shellChildren.size(), 1);
        // Base is expected without left and top, unlike the groups around it. Since the key sets
        // must match exactly, writing either of them would fail here. Colours are compared as text
        // too, so 0xffffff on the Shell and 0xFFFFFF here are distinct expectations.
        const Value baseChildren = check(shellChildren.at(0), QStringLiteral("Group"),
            {{"id", "Base"}, {"width", "600"}, {"height", "600"}, {"groupBackgroundColor", "0xFFFFFF"},
             {"groupBackgroundAlpha", "1"}, {"visible", "true"}, {"clip", "false"}, {"resizeChildren", "true"}});
        QCOMPARE(baseChildren.size(), 1);
        const Value canvasChildren = check(baseChildren.at(0), QStringLiteral("Group"),
            {{"id", "Canvas"}, {"width", "600"}, {"height", "600"}, {"left", "0"}, {"top", "0"},
             {"groupBackgroundColor", "0xFFFFFF"}, {"groupBackgroundAlpha", "0"}, {"visible", "true"},
             {"clip", "false"}, {"resizeChildren", "true"}});
        QCOMPARE(canvasChildren.size(), 1);
        const auto [kind, object] = only(canvasChildren.at(0));
        QCOMPARE(kind, QStringLiteral("Sketch"));
        QCOMPARE(object.get(QStringLiteral("id")).toString(), stroke->id());
        QVERIFY(!object.has(QStringLiteral("children")));
        // Takes the expected members from the live stroke instead of a fixed list, so new sketch
        // properties are covered without a change here.
        for (const QString &key : stroke->getProperties().keys()) {
            QVERIFY2(object.get(key).isString(), qPrintable(key));
            QCOMPARE(object.get(key).toString(), stroke->getProperty(key).toString());
        }
        // The loop has shown that the stroke's properties are present; equal counts then rule out
        // extra members.
        QCOMPARE(object.keys().size(), stroke->getProperties().keys().size());
    }

    void numbersKeepEveryDigit_data()
    {
        QTest::addColumn<double>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("long fraction") << 10.123456789 << "10.123456789";
        QTest::newRow("whole") << 600.0 << "600";
        QTest::newRow("tenth") << 0.1 << "0.1";
        // The double nearest to this sum isn't the one nearest to 0.3, and it takes 17 significant
        // digits to tell them apart. Formatting with fewer digits would give 0.3 and lose the
        // value.
        QTest::newRow("sum with noise") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("negative half") << -0.5 << "-0.5";
        // The exponent has no padding zero here and carries a plus sign in the row below. This is
        // how JavaScript prints numbers, turning to exponents below 1e-6 and from 1e21 on;
        // printf-style formatting would give 1e-07.
        QTest::newRow("small") << 1e-7 << "1e-7";
        QTest::newRow("large") << 1e21 << "1e+21";
        QTest::newRow("many digits") << 123456789.12345679 << "123456789.12345679";
    }

    // Follows a number out to text and back: it is written as a string, stays a string property
    // after reading, and becomes a number again through left().
    void numbersKeepEveryDigit()
    {
        QFETCH(double, number);
        QFETCH(QString, text);
        // A plain component: a sketch would keep its geometry in steps of 0.5.
        auto sketch = std::make_shared<Component>();
        sketch->create();
        sketch->setProperty(QStringLiteral("left"), number);
        sketch->setProperty(QStringLiteral("thickness"), number);
        const QString written = sketch->serialize(QStringLiteral("json"));
        QCOMPARE(only(parse(written)).second.get(QStringLiteral("left")).toString(), text);

        auto back = std::make_shared<Component>();
        QVERIFY(back->build(written, QStringLiteral("json")));
        QCOMPARE(back->getProperty(QStringLiteral("left")).toString(), text);
        QVERIFY(back->getProperty(QStringLiteral("left")).isString());
        // QCOMPARE treats doubles as equal when they are merely very close, so it's the text
        // comparisons around this line that show no digit was lost.
        QCOMPARE(back->left(), number);
        // Writing what was read must give the same text, which also covers thickness, a property
        // not looked at on its own.
        QCOMPARE(back->serialize(QStringLiteral("json")), written);
    }

    void realSizedKestRoundTrips_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("frame 1") << "kest_frame1.json";
        QTest::newRow("frame 2") << "kest_frame2.json";
        QTest::newRow("frame 3") << "kest_frame3.json";
    }

    void realSizedKestRoundTrips()
    {
        QFETCH(QString, file);
        const QString text = fixture(file);
        // Catches a fixture that is missing or cut down. It also makes sure that the first 5000
        // characters of frame 1, used as a broken text further down, are really a part and not the
        // whole.
        QVERIFY(text.size() > 10000);
        Frame frame;
        QVERIFY(frame.build(text, QStringLiteral("json")));
        QCOMPARE(int(frame.components().size()), 1);
        const QString written = frame.serialize(QStringLiteral("json"));
        QString where;
        // The member comparison runs first because it names the path of a difference. The string
        // comparison after it is stricter, as it also sees spacing and escapes.
        QVERIFY2(sameMembers(parse(written), parse(text), &where), qPrintable(where));
        QCOMPARE(written, text);
        // A frame carried into a new frame writes the same text.
        QCOMPARE(frame.copyFrame()->serialize(QStringLiteral("json")), text);
        QVERIFY(!logged(Logger::WARN, QStringLiteral("Unknown")));
    }

    void unreadableFramesFailAndKeepTheTree_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("not JSON") << "<Group/>";
        // Depends on the fixture being found: with a null string this row would merely repeat the
        // empty one.
        QTest::newRow("cut short") << fixture(QStringLiteral("kest_frame1.json")).left(5000);
        QTest::newRow("an array") << "[{\"Group\":{}}]";
        QTest::newRow("no root") << "{}";
        QTest::newRow("root not an object") << "{\"Group\":\"Shell\"}";
        QTest::newRow("root not a group") << "{\"Sketch\":{\"id\":\"Sketch1\"}}";
        QTest::newRow("root of unknown kind") << "{\"Sparkle\":{\"id\":\"Shell\"}}";
        // In this row and the two after it the first root is good and the fault comes later. A
        // reader that replaced the tree or counted groups as it went along would already have
        // changed something by then.
        QTest::newRow("second root cut short") << "{\"Group\":{\"id\":\"Shell\"}}{\"Group\":";
        QTest::newRow("text after the roots") << "{\"Group\":{\"id\":\"Shell\"}} x";
        QTest::newRow("second root not an object") << "{\"Group\":{\"id\":\"Shell\"}}[]";
    }

    // Loads a good frame first, so that there is a tree to lose, then offers the bad text and
    // expects a false result, a logged error and no change.
    void unreadableFramesFailAndKeepTheTree()
    {
        QFETCH(QString, text);
        Frame frame;
        QVERIFY(frame.build(fixture(QStringLiteral("kest_frame2.json")), QStringLiteral("json")));
        const QString before = frame.serialize(QStringLiteral("json"));
        // Taken after the good read, so that a group counted during the failed read shows up as a
        // difference.
        const int groups = Components::Instance().counter(QStringLiteral("Group"));
        QVERIFY(!frame.build(text, QStringLiteral("json")));
        QVERIFY(logged(Logger::ERROR, QStringLiteral("Stored frame not read")));
        QCOMPARE(frame.serialize(QStringLiteral("json")), before);
        QCOMPARE(Components::Instance().counter(QStringLiteral("Group")), groups);
    }

    void aFrameOfOneRootIsItsRootsText()
    {
        // As every kest's frame is stored: the frame's text is its Shell's.
        Frame frame;
        auto shell = std::make_shared<Group>();
        shell->create();
        shell->setProperty(QStringLiteral("id"), QStringLiteral("Shell"));
        auto stroke = std::make_shared<Sketch>();
        stroke->create();
        shell->addChildComponent(stroke);
        frame.setComponents({shell});
        const QString text = frame.serialize(QStringLiteral("json"));
        QCOMPARE(text, shell->serialize(QStringLiteral("json")));
        QVERIFY(text.startsWith(QLatin1String(R"({"Group":{)")));
        // The three closing characters end the children list, the Group object and the outer
        // object, so children has to be the last member written.
        QVERIFY(text.endsWith(QLatin1String("]}}")));
        // One match means the frame adds no wrapper of its own around the Shell; the child is a
        // Sketch and so doesn't count.
        QCOMPARE(text.count(QLatin1String(R"({"Group":)")), 1);
    }

    void framesOfSeveralRootsRoundTrip_data()
    {
        QTest::addColumn<QStringList>("kinds");
        QTest::newRow("two groups") << QStringList{"Group", "Group"};
        QTest::newRow("a group and a stroke") << QStringList{"Group", "Sketch"};
        QTest::newRow("three roots, two of one kind") << QStringList{"Group", "Sketch", "Group"};
        QTest::newRow("three groups") << QStringList{"Group", "Group", "Group"};
    }

    // Builds the roots in code, checks the text with two parsers, then reads it back and compares
    // kinds, ids and order.
    void framesOfSeveralRootsRoundTrip()
    {
        // A frame is one JSON object with a member per root, so that the
        // server takes it; roots of one kind share a member name.
        QFETCH(QStringList, kinds);
        Frame source;
        std::vector<std::shared_ptr<Component>> roots;
        for (const QString &kind : kinds) {
            std::shared_ptr<Component> root;
            if (kind == QLatin1String("Group")) {
                auto group = std::make_shared<Group>();
                group->create();
                auto stroke = std::make_shared<Sketch>();
                stroke->create();
                // One stroke per group lets the read side check that children went back to their
                // own root.
                group->addChildComponent(stroke);
                root = group;
            } else {
                root = std::make_shared<Sketch>();
                root->create();
            }
            roots.push_back(root);
        }
        // Just the first root is renamed; the others keep the ids that create gave them, and these
        // must survive the round trip as well.
        roots.front()->setProperty(QStringLiteral("id"), QStringLiteral("Shell"));
        source.setComponents(roots);
        const QString text = source.serialize(QStringLiteral("json"));

        QJsonParseError error;
        // An independent parser shows that the text is one valid JSON object. It can't be used to
        // check the roots, since a QJsonObject holds one value per name and would merge two
        // groups.
        QVERIFY(QJsonDocument::fromJson(text.toUtf8(), &error).isObject());
        QCOMPARE(error.error, QJsonParseError::NoError);
        QVERIFY(JsonReader::parse(text).value.isRecord());
        QStringList names;
        // parseMembers lists repeated names, so Group, Sketch, Group comes out as three entries in
        // the order written.
        for (const auto &[name, value] : JsonReader::parseMembers(text).members)
            names << name;
        QCOMPARE(names, kinds);

        Frame read;
        QVERIFY(read.build(text, QStringLiteral("json")));
        // Must come before the loop, which indexes the roots that were read by the length of
        // kinds.
        QCOMPARE(int(read.components().size()), kinds.size());
        for (int i = 0; i < kinds.size(); ++i) {
            const auto &root = read.components().at(size_t(i));
            QCOMPARE(root->classDisplayName(), kinds[i]);
            QCOMPARE(root->id(), roots[size_t(i)]->id());
            if (const auto group = std::dynamic_pointer_cast<Group>(root))
                QCOMPARE(group->numChildren(), 1);
        }
        QCOMPARE(read.serialize(QStringLiteral("json")), text);
        QCOMPARE(read.copyFrame()->serialize(QStringLiteral("json")), text);
    }

    void rootsWrittenBackToBackStillRead()
    {
        // Earlier builds wrote each root's text after the other's.
        Frame read;
        QVERIFY(read.build(QStringLiteral(R"( {"Group":{"id":"A"}}
 {"Group":{"id":"B"}} )"), QStringLiteral("json")));
        QCOMPARE(int(read.components().size()), 2);
        QCOMPARE(read.components().at(1)->id(), QStringLiteral("B"));
        // Three braces are the outer object and one object per group, as empty children lists add
        // none. Roots written one after the other would have four.
        QCOMPARE(read.serialize(QStringLiteral("json")).count(QLatin1Char('{')), 3);
    }

    void readingCountsComponentsAndKnowsTheirIds()
    {
        const QString text = QStringLiteral(
            R"({"Group":{"id":"Shell","children":[{"Group":{"id":"Base","children":[{"Group":{"id":"Canvas","children":[)"
            R"({"Sketch":{"id":"Sketch1","width":"10"}},{"Sketch":{"id":"Sketch2"}}]}}]}}]}})");
        Components &registry = Components::Instance();
        Frame frame;
        QVERIFY(frame.build(text, QStringLiteral("json")));
        // Shell, Base and Canvas make three groups, nested ones included, and the two strokes make
        // two sketches.
        QCOMPARE(registry.counter(QStringLiteral("Group")), 3);
        QCOMPARE(registry.counter(QStringLiteral("Sketch")), 2);
        QVERIFY(frame.build(text, QStringLiteral("json")));
        // Reading the same text again counts its sketches again, 2 + 2, although the ids are the
        // same and the old tree is replaced.
        QCOMPARE(registry.counter(QStringLiteral("Sketch")), 4);
        // A new stroke must not take the id of one that lives in the loaded
        // kest, even after the display table was emptied.
        registry.removeAll();
        auto stroke = std::make_shared<Sketch>();
        stroke->create();
        QVERIFY(stroke->id() != QLatin1String("Sketch1"));
        QVERIFY(stroke->id() != QLatin1String("Sketch2"));
        // copy(true) asks for a new id, so the copy can't share Shell with the group it came from.
        const auto fresh = frame.components().front()->copy(true);
        QVERIFY(fresh->id() != QLatin1String("Shell"));
        QVERIFY(!registry.isKnownId(QStringLiteral("Group1")) || fresh->id() != QLatin1String("Group1"));
    }

    void readingReservesNoIdItDrops()
    {
        // Stored ids replace fresh ones: reading counts them but leaves no
        // reservation behind, however often a kest is read.
        const QString text = QStringLiteral(
            R"({"Group":{"id":"Shell","children":[{"Sketch":{"id":"Sketch7"}},{"Sketch":{}}]}})");
        Components &registry = Components::Instance();
        Frame frame;
        QVERIFY(frame.build(text, QStringLiteral("json")));
        // Taken after the first read, so it includes the one reservation that read has to make,
        // for the sketch stored without an id.
        const int entries = registry.numEntries();
        const QString made = std::dynamic_pointer_cast<Group>(frame.components().front())->getChildComponentAtIndex(1)->id();
        QVERIFY(registry.isReserved(made)); // a stored object without id gets a fresh one
        for (int i = 0; i < 10; ++i)
            QVERIFY(frame.build(QStringLiteral(R"({"Group":{"id":"Shell","children":[{"Sketch":{"id":"Sketch7"}}]}})"),
                                QStringLiteral("json")));
        QCOMPARE(registry.numEntries(), entries);
        // The first read counted two sketches and the ten others one each, 2 + 10 = 12; groups
        // give 1 + 10 = 11. Twelve numbers that leave out 7 are 1 to 6 and 8 to 13, which makes 14
        // the next one below.
        QCOMPARE(registry.counter(QStringLiteral("Sketch")), 12);
        QCOMPARE(registry.counter(QStringLiteral("Group")), 11);
        // The numbers passed over while reading skipped the known Sketch7, so
        // the next id comes after them, as if each had been taken.
        QCOMPARE(registry.getUniqueId(QStringLiteral("Sketch")), QStringLiteral("Sketch14"));
    }

    void storedValuesWinAndStayTexts()
    {
        auto sketch = std::make_shared<Sketch>();
        QVERIFY(sketch->build(QStringLiteral(R"({"Sketch":{"id":"Sketch9","width":"600","color":"0xFF0000"}})"),
                              QStringLiteral("json")));
        QCOMPARE(sketch->id(), QStringLiteral("Sketch9"));
        QVERIFY(sketch->getProperty(QStringLiteral("width")).isString());
        // The property is still the text "600", but the loose == accepts it as equal to the
        // number, so code that compares with numbers goes on working after a read.
        QVERIFY(sketch->getProperty(QStringLiteral("width")) == Value(600));
        // Entries the stored object lacks keep the catalogue's values.
        QCOMPARE(sketch->getProperty(QStringLiteral("visible")).toString(), QStringLiteral("true"));
        QVERIFY(!sketch->build(QStringLiteral("[1]"), QStringLiteral("json")));
        // generate also counts the id under the kind and reserves it.
        const int before = Components::Instance().counter(QStringLiteral("Sketch"));
        auto generated = std::make_shared<Sketch>();
        QVERIFY(generated->generate(QStringLiteral("json"), QStringLiteral(R"({"Sketch":{"id":"Sketch40"}})")));
        // Two, not one: reading counts the sketch, and generate then counts its id under the kind
        // as well.
        QCOMPARE(Components::Instance().counter(QStringLiteral("Sketch")), before + 2);
        QVERIFY(Components::Instance().isReserved(QStringLiteral("Sketch40")));
        // The format is refused whatever the text holds. Writing in an unsupported format gives an
        // empty string.
        QVERIFY(!sketch->build(QStringLiteral("{}"), QStringLiteral("xml")));
        QCOMPARE(sketch->serialize(QStringLiteral("xml")), QString());
    }

    // A live flag may be the boolean true while the same flag read from storage is the text
    // "true". The test sets up both under one id and expects the copy to be marked for drawing.
    void aReadCopyOfATrueFlagRepaints()
    {
        auto source = std::make_shared<Sketch>();
        source->create();
        source->setProperty(QStringLiteral("visible"), true);
        source->draw();
        // Registers the boolean form under the source's id. The copy takes that same id from the
        // stored text, so the two forms meet in applyProperties.
        Components::Instance().addProperties(source->id(), source->getProperties());
        auto read = std::make_shared<Sketch>();
        QVERIFY(read->build(source->serialize(QStringLiteral("json")), QStringLiteral("json")));
        QCOMPARE(read->getProperty(QStringLiteral("visible")).toString(), QStringLiteral("true"));
        read->draw();
        // Cleared after drawing, so a true value at the end must come from applyProperties.
        read->setNeedDraw(false);
        read->applyProperties();
        QVERIFY(read->needDraw());
    }

    void shapesTakeOnlyTheirStoredEntries()
    {
        const QString text = QStringLiteral(
            R"({"Group":{"id":"Shell","children":[{"Shape":{"name":"Star","id":"Star4","width":"90","children":[]}}]}})");
        Frame frame;
        QVERIFY(frame.build(text, QStringLiteral("json")));
        const auto shell = std::dynamic_pointer_cast<Group>(frame.components().front());
        const auto shape = shell->getChildComponentAtIndex(0);
        QCOMPARE(shape->classDisplayName(), QStringLiteral("Shape"));
        // The keys are exactly the stored ones in their stored order. A sketch would have gained
        // the catalogue's defaults here, visible among them.
        QCOMPARE(shape->getProperties().keys(), QStringList({"name", "id", "width", "children"}));
        // Neither the shape's name nor its kind is counted, even though its id has the form of a
        // name and a number.
        QCOMPARE(Components::Instance().counter(QStringLiteral("Star")), 0);
        QCOMPARE(Components::Instance().counter(QStringLiteral("Shape")), 0);
        QCOMPARE(only(parse(frame.serialize(QStringLiteral("json")))).second.get(QStringLiteral("children")).at(0).get(QStringLiteral("Shape")).keys(),
                 QStringList({"name", "id", "width", "children"}));
    }

    // A kind that can't be built still has to survive a read and a write, with its nested children
    // and its values that aren't strings, such as the 1 and the null in rays.
    void unknownKindsAreKeptAsStored()
    {
        const QString text = QStringLiteral(
            R"({"Group":{"id":"Shell","children":[{"Sparkle":{"id":"Sparkle3","glow":"0.5","rays":[1,"two",{"x":null}],)"
            R"("children":[{"Sketch":{"id":"Sketch1"}}]}},{"Sketch":{"id":"Sketch2","width":"5"}}]}})");
        Frame frame;
        QVERIFY(frame.build(text, QStringLiteral("json")));
        QVERIFY(logged(Logger::WARN, QStringLiteral("Sparkle")));
        // The unknown kind isn't counted, yet its id is known, so the id stays taken while the
        // kind has no counter.
        QCOMPARE(Components::Instance().counter(QStringLiteral("Sparkle")), 0);
        QVERIFY(Components::Instance().isKnownId(QStringLiteral("Sparkle3")));
        const QString written = frame.serialize(QStringLiteral("json"));
        const auto children = [](const QString &json) {
            return only(parse(json)).second.get(QStringLiteral("children"));
        };
        QString where;
        // Just the first child is compared. Sketch2 beside it is a known kind and gains default
        // values when read, so it wouldn't match its stored text.
        QVERIFY2(sameMembers(children(written).at(0), children(text).at(0), &where), qPrintable(where));
        QCOMPARE(frame.copyFrame()->serialize(QStringLiteral("json")), written);
        const auto opaque = std::dynamic_pointer_cast<Group>(frame.components().front())->getChildComponentAtIndex(0);
        // A plain copy keeps the stored id, and a copy with a new id must replace it even though
        // the rest of the object isn't understood.
        QCOMPARE(opaque->copy()->id(), QStringLiteral("Sparkle3"));
        QVERIFY(opaque->copy(true)->id() != QLatin1String("Sparkle3"));
        // The catalogue's values for what the stored root lacks come after its own members.
        QCOMPARE(only(parse(written)).second.keys().mid(0, 2), QStringList({"id", "children"}));
    }

    void writerDerivesAndWritesCurrentChildren()
    {
        // A group read from storage holds its stored list; the writer writes
        // the current children in its place.
        const QString text = QStringLiteral(
            R"({"Group":{"id":"Shell","children":[{"Sketch":{"id":"Sketch1"}},{"Line":{"id":"Line1","x1":"0","x2":"30",)"
            R"("y1":"4","y2":"0","width":"999","height":"1"}},{"ImageGroup":{"id":"ImageGroup1","maskType":"Rectangle",)"
            R"("children":[{"Image":{"id":"Image1","maskType":"Lasso","stretch":"true","source":"A-B"}}]}}]}})");
        Frame frame;
        QVERIFY(frame.build(text, QStringLiteral("json")));
        const auto shell = std::dynamic_pointer_cast<Group>(frame.components().front());
        QVERIFY(shell->getProperties().get(QStringLiteral("children")).isList());
        // Changes the tree after reading, so the stored list and the real children differ.
        // Removing the sketch and appending a group leaves Line, ImageGroup and Group, in that
        // order.
        shell->removeChildComponent(shell->getChildComponentAtIndex(0));
        auto added = std::make_shared<Group>();
        added->create();
        shell->addChildComponent(added);

        const Value written = only(parse(frame.serialize(QStringLiteral("json")))).second;
        const Value children = written.get(QStringLiteral("children"));
        QCOMPARE(children.size(), 3);
        QCOMPARE(only(children.at(0)).first, QStringLiteral("Line"));
        const Value line = only(children.at(0)).second;
        // Derived from the end points and not from the stored 999 and 1: x runs from 0 to 30,
        // giving 30, and y from 4 to 0, giving a height of 4 without a sign.
        QCOMPARE(line.get(QStringLiteral("width")).toString(), QStringLiteral("30"));
        QCOMPARE(line.get(QStringLiteral("height")).toString(), QStringLiteral("4"));
        const Value imageGroup = only(children.at(1)).second;
        // The group was stored with Rectangle, but the writer takes the mask type from its image,
        // Lasso. The stretch and source below come from the image too, as the stored group had
        // neither.
        QCOMPARE(imageGroup.get(QStringLiteral("maskType")).toString(), QStringLiteral("Lasso"));
        QCOMPARE(imageGroup.get(QStringLiteral("stretch")).toString(), QStringLiteral("true"));
        QCOMPARE(imageGroup.get(QStringLiteral("source")).toString(), QStringLiteral("A-B"));
        // A group without children writes an empty array.
        const Value empty = only(children.at(2)).second;
        QVERIFY(empty.get(QStringLiteral("children")).isList());
        QCOMPARE(empty.get(QStringLiteral("children")).size(), 0);
        // Every property is a string.
        for (const QString &key : line.keys())
            QVERIFY(line.get(key).isString());
    }
};

// Supplies main, which runs the slots. The moc file has to be included after it because a Q_OBJECT
// class declared in a .cpp file gets its meta-object code that way.
QTEST_MAIN(TestStoredForm)
#include "tst_storedform.moc"
