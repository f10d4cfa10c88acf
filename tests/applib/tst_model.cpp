/*
 * Tests the record classes that hold server data as a map of named Values, with typed reads on
 * top. The tests fill a record through setProperty, setProperties, or build from JSON or XML text,
 * then check what the map holds and what the typed reads make of it. Much of the weight is on
 * failure: bad text must leave the record exactly as it was. init() gives each test fresh managers
 * and a virtual clock, which the fallback dates and the counting of logged warnings rely on.
 */
#include "applib/application/models/Comment.h"
#include "applib/application/models/Like.h"
#include "applib/application/models/Model.h"
#include "applib/application/models/Notification.h"
#include "applib/application/models/User.h"
#include "applib/common/SerializeType.h"
#include "applib/managers/Logger.h"
#include "platform/VirtualClock.h"

#include <QtTest>

using namespace kestro;

namespace {
// The app's own user record stands on User; its short name must be its own.
class AppUser : public User {
public:
    // The full name, namespace included; classDisplayName() is expected to give just "AppUser"
    // from it.
    QString className() const override { return QStringLiteral("kestro::AppUser"); }
    int extra = 0;

protected:
    // copy() needs this to make an object of the right class. A further subclass has to override
    // it again, as Forgetful shows.
    std::shared_ptr<Model> createInstance() const override { return std::make_shared<AppUser>(); }
};

// A subclass that forgot its factory: copying it must not quietly give a User.
class Forgetful : public User {
public:
    QString className() const override { return QStringLiteral("kestro::Forgetful"); }
};

// Counts the warnings logged so far. Compare a count taken before the action with one taken after
// it, since the log may already hold entries.
int warnings()
{
    int n = 0;
    for (const auto &entry : Logger::Instance().entries())
        n += entry.level == Logger::WARN ? 1 : 0;
    return n;
}
} // namespace

class TestModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void setPropertyKeepsLooselyEqualValues_data();
    void setPropertyKeepsLooselyEqualValues();
    void propertiesAreLiveAndMerge();
    void idReadsAsText();
    void buildFromJSONKeepsOrderAndNesting();
    void copyIsDeepAndOfTheSameClass();
    void copyNeedsEachClassFactory();
    void badJSONLeavesTheRecordAlone_data();
    void badJSONLeavesTheRecordAlone();
    void buildFromXMLTakesRootAttributes();
    void badXMLLeavesTheRecordAlone_data();
    void badXMLLeavesTheRecordAlone();
    void buildAndSerializeByType();
    void classNames();
    void userReads();
    void isNewUser_data();
    void isNewUser();
    void likeDateFallsBackToNow_data();
    void likeDateFallsBackToNow();
    void commentAndNotificationReads();
    void recordsAreEventSources();
};

void TestModel::init()
{
    // Managers go first, so nothing made by an earlier test is still around when the clock is
    // replaced. The logger is fetched after that, so the echo setting lands on the instance the
    // test will use.
    Manager::destroyAll();
    Clock::install(std::make_unique<VirtualClock>());
    Logger::Instance().setEchoToDebugOutput(false);
}

void TestModel::cleanup()
{
    Manager::destroyAll();
}

// Each row gives the value already held, the one assigned over it, and whether the assignment
// should take effect. A loosely equal value is not written, so the held one keeps its kind.
void TestModel::setPropertyKeepsLooselyEqualValues_data()
{
    QTest::addColumn<Value>("stored");
    QTest::addColumn<Value>("assigned");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("number onto its text") << Value("5") << Value(5) << false;
    QTest::newRow("text onto its number") << Value(300) << Value("300") << false;
    QTest::newRow("absent onto null") << Value::null() << Value() << false;
    // Loose equality turns true into the number 1, so it matches 1. In the next row the text
    // "true" does not read as a number, so the same true counts as different and is written.
    QTest::newRow("true onto 1") << Value(1) << Value(true) << false;
    QTest::newRow("true onto \"true\"") << Value("true") << Value(true) << true;
    QTest::newRow("different text") << Value("a") << Value("b") << true;
    // Text is read as a number for the comparison, hexadecimal included: "0xFF" gives 255, so the
    // number stays.
    QTest::newRow("hex text onto number") << Value(255) << Value("0xFF") << false;
    // Null is loosely equal to an absent value but not to 0, so it replaces the 0.
    QTest::newRow("null onto 0") << Value(0) << Value::null() << true;
    // Records compare by identity, not by content. These are two separate objects, so the second
    // replaces the first.
    QTest::newRow("equal-looking record") << Value::record({{"a", 1}}) << Value::record({{"a", 1}}) << true;
}

void TestModel::setPropertyKeepsLooselyEqualValues()
{
    QFETCH(Value, stored);
    QFETCH(Value, assigned);
    QFETCH(bool, replaced);
    Model record;
    record.setProperties(Value::record({{"p", stored}}));
    record.setProperty("p", assigned, true);
    const Value now = record.getProperty("p");
    // For the record row this also proves that the very object assigned is held, since strict
    // equality of records is identity.
    QVERIFY(now.strictEquals(replaced ? assigned : stored));
    QCOMPARE(now.kind(), replaced ? assigned.kind() : stored.kind());
}

void TestModel::propertiesAreLiveAndMerge()
{
    Model record;
    QVERIFY(record.getProperty("missing").isUndefined());
    record.setProperty("a", 1);
    record.setProperty("b", 2);
    const Value live = record.getProperties();
    // The Value is const but refers to the record's own map, so writing through it changes the
    // record, and later writes to the record show up here.
    live.set("c", 3);
    QVERIFY(record.getProperty("c").strictEquals(Value(3)));
    record.setProperty("d", 4);
    QVERIFY(live.has("d"));

    record.setProperties(Value::record({{"b", "two"}, {"e", 5}}));
    // Merging keeps the place of a name that is already there: "b" changes its value but stays
    // second, and "e" goes to the end.
    QCOMPARE(record.getProperties().keys(), (QStringList{"a", "b", "c", "d", "e"}));
    QVERIFY(record.getProperty("b").strictEquals(Value("two")));
    // setProperties writes as given: an equal value of another kind replaces.
    record.setProperties(Value::record({{"a", "1"}}));
    QVERIFY(record.getProperty("a").strictEquals(Value("1")));
    // Its own map given back changes nothing.
    record.setProperties(record.getProperties());
    // Here source and target are the same map, so the merge must cope with reading the map it is
    // writing to.
    QCOMPARE(record.getProperties().size(), 5);
    // A value that is no record is ignored: nothing is cleared and the five names remain.
    record.setProperties(Value("not a record"));
    QCOMPARE(record.getProperties().size(), 5);
}

void TestModel::idReadsAsText()
{
    Model record;
    // A record without an id reads as empty text, not as "undefined" or "null".
    QCOMPARE(record.id(), QString());
    // The server may send ids as numbers. The number stays in the map and id() turns it into text
    // when read.
    QVERIFY(record.buildFromJSON(QStringLiteral(R"({"id": 12345})")));
    QCOMPARE(record.id(), QStringLiteral("12345"));
    record.setId("abc");
    QCOMPARE(record.id(), QStringLiteral("abc"));
    // "id" set to the number 5 over the text "5" keeps the text.
    record.setId("5");
    // setId follows the loose comparison of setProperty: 5 equals "5", so nothing is written and
    // the kind stays text.
    record.setId(5);
    QVERIFY(record.getProperty("id").isString());
}

void TestModel::buildFromJSONKeepsOrderAndNesting()
{
    Model record;
    record.setProperty("kept", "yes");
    record.setProperty("title", "old");
    QVERIFY(record.buildFromJSON(QStringLiteral(
        R"({"title":"New","creator_id":7,"scale":10.123456789,"meta":{"w":750,"h":1314},"tags":["a","b"],"gone":null})")));
    // "kept" and "title" were there before, so they keep the first two places although "title"
    // gets a new value; the other names follow in the order of the text. "kept" is not in the text
    // and survives, so building merges rather than replaces.
    QCOMPARE(record.getProperties().keys(), (QStringList{"kept", "title", "creator_id", "scale", "meta", "tags", "gone"}));
    QVERIFY(record.getProperty("kept").strictEquals(Value("yes")));
    QVERIFY(record.getProperty("title").strictEquals(Value("New")));
    QVERIFY(record.getProperty("creator_id").strictEquals(Value(7)));
    QCOMPARE(record.getProperty("scale").toNumber(), 10.123456789);
    QVERIFY(record.getProperty("meta").isRecord());
    QCOMPARE(record.getProperty("meta").keys(), (QStringList{"w", "h"}));
    QCOMPARE(record.getProperty("tags").size(), 2);
    // A null in the text is stored as null under its name, which differs from the undefined of a
    // name that was never set.
    QVERIFY(record.getProperty("gone").isNull());
}

void TestModel::copyIsDeepAndOfTheSameClass()
{
    // The record is filled with a nested record and a list holding another record, so that a copy
    // that stops at the first or second level is caught.
    auto user = std::make_shared<AppUser>();
    QVERIFY(user->buildFromJSON(QStringLiteral(R"({"id":"9","meta":{"n":1},"list":[{"x":1}]})")));
    const std::shared_ptr<Model> copy = user->copy(true);
    QVERIFY(copy != user);
    // The copy is made through a Model pointer type, yet the object behind it must be the full
    // AppUser.
    QVERIFY(std::dynamic_pointer_cast<AppUser>(copy));
    QCOMPARE(copy->className(), QStringLiteral("kestro::AppUser"));
    QCOMPARE(copy->id(), QStringLiteral("9"));
    // Nested parts are the copy's own.
    QVERIFY(copy->getProperties().identity() != user->getProperties().identity());
    QVERIFY(copy->getProperty("meta").identity() != user->getProperty("meta").identity());
    // The original is changed at three depths after the copy: in a nested record, in a record
    // inside a list, and at the top. If any part were shared, the copy would show 2 or "10"
    // instead of 1 and "9".
    user->getProperty("meta").set("n", 2);
    user->getProperty("list").at(0).set("x", 2);
    user->setProperty("id", "10");
    QVERIFY(copy->getProperty("meta")["n"].strictEquals(Value(1)));
    QVERIFY(copy->getProperty("list").at(0)["x"].strictEquals(Value(1)));
    QCOMPARE(copy->id(), QStringLiteral("9"));
    // The untyped form used by the cache gives the same kind of copy.
    QVERIFY(std::dynamic_pointer_cast<AppUser>(user->copyObject()));
    QVERIFY(user->copyAs<User>());
}

void TestModel::copyNeedsEachClassFactory()
{
    Forgetful record;
    // The factory inherited from User would make a plain User, so the copy is refused with an
    // exception and the loss of class is seen at once.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, record.copy());
}

void TestModel::badJSONLeavesTheRecordAlone_data()
{
    // Some rows are no valid JSON, others are valid JSON whose top level is not an object. Both
    // must be refused.
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("not JSON") << "<html>500</html>";
    // The id is complete before the text breaks off. A reader that stored names as it went would
    // have overwritten the "7" by then, so the whole text must parse before anything is written.
    QTest::newRow("truncated") << "{\"id\": 1, \"name\": \"x";
    QTest::newRow("list") << R"([{"id": 1}])";
    QTest::newRow("text") << R"("id")";
    QTest::newRow("number") << "42";
    QTest::newRow("null") << "null";
    // An object that is complete but followed by more text is refused as well, not accepted up to
    // its closing brace.
    QTest::newRow("object then junk") << R"({"id": 1} trailing)";
}

void TestModel::badJSONLeavesTheRecordAlone()
{
    QFETCH(QString, text);
    User record;
    record.setProperty("id", "7");
    record.setProperty("token_like", "secret-value");
    // Taken after the record is set up, so the difference covers just the two failed builds: one
    // warning from buildFromJSON and one from build, hence before + 2.
    const int before = warnings();
    QVERIFY(!record.buildFromJSON(text));
    QVERIFY(!record.build(Value(text), SerializeType::JSON));
    QCOMPARE(record.getProperties().keys(), (QStringList{"id", "token_like"}));
    QCOMPARE(record.id(), QStringLiteral("7"));
    QCOMPARE(warnings(), before + 2);
    // The reply's text never reaches the log.
    for (const QString &line : Logger::Instance().getLogs()) {
        // Empty text is contained in every line, and texts as short as 42 or null could turn up in
        // a line by chance, so the check is made for longer ones.
        if (text.size() > 4)
            QVERIFY(!line.contains(text));
    }
}

void TestModel::buildFromXMLTakesRootAttributes()
{
    Model record;
    record.setProperty("kept", 1);
    QVERIFY(record.buildFromXML(QStringLiteral(
        R"(<?xml version="1.0"?><story id="12" title="A &amp; B" width="750"><frame id="99" title="child"/><![CDATA[x]]></story>)")));
    // The attributes of the child must not get in: its id "99" and title "child" would otherwise
    // overwrite "12" and "A & B". Names already held stay, and new ones follow in attribute order.
    QCOMPARE(record.getProperties().keys(), (QStringList{"kept", "id", "title", "width"}));
    QVERIFY(record.getProperty("id").strictEquals(Value("12")));
    QVERIFY(record.getProperty("title").strictEquals(Value("A & B")));
    // Attributes carry no type, so "750" stays text, unlike a number in JSON.
    QVERIFY(record.getProperty("width").isString());
    QVERIFY(record.build(Value("<r a=\"1\"/>"), SerializeType::XML));
    QVERIFY(record.getProperty("a").strictEquals(Value("1")));
}

void TestModel::badXMLLeavesTheRecordAlone_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("not XML") << R"({"id": 1})";
    // The start tag and its id can be read before the missing end shows, so attributes may be
    // stored only after the document has been read to its end.
    QTest::newRow("unclosed root") << R"(<story id="1">)";
    QTest::newRow("broken after root") << R"(<story id="1"><a></b></story>)";
    // A document has one root; a second one makes the text invalid even though the first is well
    // formed.
    QTest::newRow("two roots") << R"(<a id="1"/><b id="2"/>)";
}

void TestModel::badXMLLeavesTheRecordAlone()
{
    QFETCH(QString, text);
    Model record;
    record.setProperty("id", "7");
    QVERIFY(!record.buildFromXML(text));
    QCOMPARE(record.getProperties().keys(), QStringList{"id"});
    QCOMPARE(record.id(), QStringLiteral("7"));
}

void TestModel::buildAndSerializeByType()
{
    Model record;
    // An unknown type is not an error: build() returns true and stores nothing. Its result alone
    // therefore does not prove that the record was filled.
    QVERIFY(record.build(Value(R"({"a":1})"), QStringLiteral("yaml")));
    QVERIFY(!record.getProperties().has("a"));

    std::vector<std::shared_ptr<Model>> records{std::make_shared<Model>(), std::make_shared<User>(), std::make_shared<Comment>(),
                                                std::make_shared<Like>(), std::make_shared<Notification>()};
    // serialize() gives empty text in each of these classes, for JSON too and even with properties
    // set, so a caller cannot use it to save a record.
    for (const auto &r : records) {
        QVERIFY(r->buildFromJSON(QStringLiteral(R"({"id":"1","message":"m"})")));
        QCOMPARE(r->serialize(SerializeType::XML), QString());
        QCOMPARE(r->serialize(SerializeType::JSON), QString());
        QCOMPARE(r->serialize(QStringLiteral("csv")), QString());
    }
}

void TestModel::classNames()
{
    QCOMPARE(Model().classDisplayName(), QStringLiteral("Model"));
    QCOMPARE(User().classDisplayName(), QStringLiteral("User"));
    QCOMPARE(AppUser().classDisplayName(), QStringLiteral("AppUser"));
    QCOMPARE(Comment().classDisplayName(), QStringLiteral("Comment"));
    QCOMPARE(Like().classDisplayName(), QStringLiteral("Like"));
    QCOMPARE(Notification().classDisplayName(), QStringLiteral("Notification"));
    QCOMPARE(AppUser().className(), QStringLiteral("kestro::AppUser"));
    // A record referred to by a Value names its class.
    QCOMPARE(Value(std::make_shared<User>()).toString(), QStringLiteral("[object kestro::User]"));
}

void TestModel::userReads()
{
    User user;
    user.setProperties(Value::record({{"first_name", "Ada"},
                                      {"last_name", "Lovelace"},
                                      {"username", ""},
                                      {"image_url", "http://x/a.png"},
                                      {"image_medium_url", "http://x/m.png"}}));
    QCOMPARE(user.name(), QStringLiteral("Ada Lovelace"));
    // The username is present but empty, which counts as none, so the read falls back to the full
    // name. Once it is set to "ada" below, that is used.
    QCOMPARE(user.username(), QStringLiteral("Ada Lovelace"));
    QCOMPARE(user.imageURL(), QStringLiteral("http://x/a.png"));
    QCOMPARE(user.imageMediumURL(), QStringLiteral("http://x/m.png"));
    user.setProperty("username", "ada");
    QCOMPARE(user.username(), QStringLiteral("ada"));
    User empty;
    // The name is both parts joined by a space, so two absent parts still leave the space. A test
    // for empty text would not detect a user without a name.
    QCOMPARE(empty.name(), QStringLiteral(" "));
    QCOMPARE(empty.imageURL(), QString());
}

void TestModel::isNewUser_data()
{
    // A user is new for counts from 1 up to, but not including, 5. A count that is absent, null or
    // 0 does not make a user new.
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("isNew");
    QTest::newRow("absent") << "{}" << false;
    QTest::newRow("null") << R"({"sign_in_count":null})" << false;
    QTest::newRow("0") << R"({"sign_in_count":0})" << false;
    QTest::newRow("1") << R"({"sign_in_count":1})" << true;
    QTest::newRow("4") << R"({"sign_in_count":4})" << true;
    // Pins the upper edge: 4.9 still counts as new while 5 in the next row does not.
    QTest::newRow("4.9") << R"({"sign_in_count":4.9})" << true;
    QTest::newRow("5") << R"({"sign_in_count":5})" << false;
    QTest::newRow("120") << R"({"sign_in_count":120})" << false;
    // A count sent as text is read as a number.
    QTest::newRow("text 3") << R"({"sign_in_count":"3"})" << true;
}

void TestModel::isNewUser()
{
    QFETCH(QString, json);
    QFETCH(bool, isNew);
    User user;
    QVERIFY(user.buildFromJSON(json));
    QCOMPARE(user.isNewUser(), isNew);
}

void TestModel::likeDateFallsBackToNow_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("fallsBack");
    QTest::newRow("readable") << R"({"created_at":"2024-05-01T10:20:30Z"})" << false;
    QTest::newRow("missing") << "{}" << true;
    QTest::newRow("unreadable") << R"({"created_at":"yesterday"})" << true;
    // A bare number is not taken as a time stamp; it counts as unreadable.
    QTest::newRow("number") << R"({"created_at":12})" << true;
}

void TestModel::likeDateFallsBackToNow()
{
    QFETCH(QString, json);
    QFETCH(bool, fallsBack);
    Like like;
    QVERIFY(like.buildFromJSON(json));
    const QDateTime date = like.createDate();
    QVERIFY(date.isValid());
    // The virtual clock moves only when told to, so the time read here is the same one
    // createDate() used and the two can be compared exactly.
    if (fallsBack)
        QCOMPARE(date.toMSecsSinceEpoch(), Clock::instance().epochMs());
    else
        QCOMPARE(date.toUTC(), QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30), Qt::UTC));
}

void TestModel::commentAndNotificationReads()
{
    Comment comment;
    QVERIFY(comment.buildFromJSON(QStringLiteral(
        R"({"user_id":3,"username":"u","story_id":44,"comment":"nice","created_at":"2024-01-02T03:04:05+01:00"})")));
    QCOMPARE(comment.userID(), QStringLiteral("3"));
    QCOMPARE(comment.username(), QStringLiteral("u"));
    QCOMPARE(comment.storyID(), QStringLiteral("44"));
    comment.setComment("better");
    comment.setStoryID(45);
    QCOMPARE(comment.comment(), QStringLiteral("better"));
    QCOMPARE(comment.storyID(), QStringLiteral("45"));
    // The text is one hour ahead of UTC, so 03:04:05 becomes 02:04:05. Comparing in UTC keeps the
    // test independent of the machine's time zone.
    QCOMPARE(comment.createDate().toUTC(), QDateTime(QDate(2024, 1, 2), QTime(2, 4, 5), Qt::UTC));
    comment.setProperty("created_at", "not a date");
    // A comment has no fallback to the current time as a like has: an unreadable date comes back
    // invalid and the caller must check it.
    QVERIFY(!comment.createDate().isValid());

    Like like;
    like.setUserID(1);
    like.setUsername("n");
    like.setStoryID("2");
    // The user id was set as a number and the story id as text; both read as text, so joining them
    // gives "1n2".
    QCOMPARE(like.userID() + like.username() + like.storyID(), QStringLiteral("1n2"));

    Notification notice;
    QVERIFY(notice.buildFromJSON(QStringLiteral(R"({"message":"hi","resource_urn":"stories/5","status":1})")));
    QCOMPARE(notice.message(), QStringLiteral("hi"));
    QCOMPARE(notice.resourceURN(), QStringLiteral("stories/5"));
    QVERIFY(notice.isRead());
    notice.setProperty("status", "1");
    // The status counts as read whether it is the number 1 or the text "1".
    QVERIFY(notice.isRead());
    notice.setProperty("status", Notification::UNREAD);
    QVERIFY(!notice.isRead());
    // getProperties() is the live map, so removing the name here removes it from the record.
    // Without a status a notification counts as unread.
    notice.getProperties().remove("status");
    QVERIFY(!notice.isRead());
    QVERIFY(!notice.createDate().isValid());
}

void TestModel::recordsAreEventSources()
{
    Model record;
    int heard = 0;
    // The token identifies this listener and is the handle for removing it later.
    const auto token = record.addEventListener("Changed", [&heard](Event &) { ++heard; });
    QVERIFY(record.hasEventListener("Changed"));
    record.dispatchEvent(QStringLiteral("Changed"));
    QVERIFY(record.removeEventListener(token));
    record.dispatchEvent(QStringLiteral("Changed"));
    // Two events were sent but one was heard: the second came after the listener was removed.
    QCOMPARE(heard, 1);
}

QTEST_GUILESS_MAIN(TestModel)
#include "tst_model.moc"
