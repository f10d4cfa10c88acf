/*
 * Checks how the user, friend and render models read, format and copy stored values, and how an
 * app event carries its payload to a listener. The models are filled from JSON text or single
 * properties and read back through their accessors. The tests share no state, as each builds its
 * own objects.
 */
#include "application/models/AppUser.h"
#include "application/models/Friend.h"
#include "application/models/Render.h"
#include "events/AppEvent.h"
#include "platform/EventDispatcher.h"
#include "platform/json/JsonReader.h"

#include <QtTest>

using namespace kestro;

class TestAppModels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rating_data()
    {
        // The rows fit two steps: divide by ten and round to a whole number, then divide by ten
        // again and show one decimal. So 349 gives 34.9, then 35, then "3.5", while -5 gives -0.5,
        // which rounds up to 0 and not down to -1.
        QTest::addColumn<Value>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("250") << Value(250) << "2.5";
        QTest::newRow("7 rounds up") << Value(7) << "0.1";
        QTest::newRow("4 rounds down") << Value(4) << "0.0";
        QTest::newRow("5 is half: up") << Value(5) << "0.1";
        QTest::newRow("100 keeps its decimal") << Value(100) << "1.0";
        QTest::newRow("text with a tail") << Value("349abc") << "3.5";
        QTest::newRow("fraction is cut first") << Value(249.9) << "2.5";
        QTest::newRow("negative rounds half up") << Value(-5) << "0.0";
        QTest::newRow("negative") << Value(-250) << "-2.5";
        QTest::newRow("not a number") << Value("abc") << "0.0";
        QTest::newRow("missing") << Value() << "0.0";
        QTest::newRow("null") << Value::null() << "0.0";
    }
    void rating()
    {
        QFETCH(Value, stored);
        QFETCH(QString, shown);
        AppUser user;
        // Only the "missing" row is undefined, and it leaves the property unset; null is stored
        // and read back like the other values.
        if (!stored.isUndefined())
            user.setProperty("rating", stored);
        QCOMPARE(user.rating(), shown);
    }

    void sessionTokenNeverSerialized()
    {
        AppUser user;
        QVERIFY(user.buildFromJSON(R"({"id":7,"first_name":"Ann","authentication_token":"s3cret","rating":120})"));
        QCOMPARE(user.getProperty("authentication_token").toString(), QStringLiteral("s3cret"));
        const QString text = user.serialize("json");
        QVERIFY(!text.contains("s3cret"));
        // Keeps an empty text from passing the check above.
        QVERIFY(text.contains("Ann"));
        QCOMPARE(user.ratingNumber(), 120.0);
        // A copy (what the cache stores) is still an AppUser.
        QVERIFY(user.copyAs<AppUser>());
    }

    void renderFromLastRenderKeepsUid()
    {
        const Value story = JsonReader::parse(QStringLiteral(R"({"id":3,"last_render":{"uid":"r-9","status":3,"story_id":3}})")).value;
        auto render = Render::fromObject(story.get("last_render"));
        QVERIFY(render);
        QCOMPARE(render->uid(), QStringLiteral("r-9"));
        QVERIFY(render->isDone());
        render->setStatus(Render::STATUS_READY);
        // The kest's own map is not changed through the render.
        QCOMPARE(story.get("last_render").get("status").toInt(), 3);
        // Text in place of a map gives no render, so the result has to be tested before use.
        QVERIFY(!Render::fromObject(Value("r-9")));
        QCOMPARE(render->copyAs<Render>()->uid(), QStringLiteral("r-9"));
    }

    void optionTables()
    {
        QStringList names;
        for (const auto &row : Render::GIF_OPTIONS())
            names << row.first + "=" + row.second;
        // Comparing whole lists fixes the order of the options as well as their ids and labels.
        QCOMPARE(names, QStringList({"250=super slow", "100=slow", "40=normal", "20=fast", "10=super fast"}));
        names.clear();
        for (const auto &row : Render::POSTER_OPTIONS())
            names << row.first + "=" + row.second;
        QCOMPARE(names, QStringList({"1=single", "2=double"}));
    }

    void friendAccessors()
    {
        Friend f;
        f.buildFromJSON(R"({"user_id":12,"username":"zed"})");
        // The JSON holds a number, and the accessor hands it out as text.
        QCOMPARE(f.userID(), QStringLiteral("12"));
        QCOMPARE(f.username(), QStringLiteral("zed"));
        QCOMPARE(f.classDisplayName(), QStringLiteral("Friend"));
    }

    void appEventTravelsWithItsPayload()
    {
        EventDispatcher source;
        QString seen;
        source.addEventListener(AppEvent::DELETE_STORY, [&](Event &e) {
            auto *app = e.as<AppEvent>();
            // A failed check here leaves only the lambda; seen then stays empty and the comparison
            // after the dispatch fails as well.
            QVERIFY(app);
            QVERIFY(!e.bubbles() && !e.cancelable());
            seen = app->id;
        });
        AppEvent event(AppEvent::DELETE_STORY);
        event.id = "41";
        source.dispatchEvent(event);
        // No event loop runs in between, so the listener must have been called before
        // dispatchEvent returned.
        QCOMPARE(seen, QStringLiteral("41"));
        QCOMPARE(AppEvent::BEGIN, QStringLiteral("AppBegin"));
        QCOMPARE(AppEvent::RENDER_COMPLETE, QStringLiteral("AppRenderComplete"));
    }
};

QTEST_GUILESS_MAIN(TestAppModels)
#include "tst_appmodels.moc"
