// The local server's answers as the app's own REST client reads them: the
// version record under this device's keys, a sign-up without a password and
// its reset link, Facebook sign-in refused, a render's addresses and page,
// and every premade shape built by the app's shape manager.
#include "ClientAndServer.h"
#include "application/models/AppUser.h"
#include "application/models/Render.h"
#include "applib/managers/Auth.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/components/ShapeComponent.h"
#include "drawinglib/managers/Shapes.h"

#include <QBuffer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

using namespace kestro;

namespace {

// Runs the app's own REST client against the local server and checks the values that come out at
// the app's end, not the raw replies. Each test starts the pair through start(), sends named
// requests with run() or signs in through Auth, and cleanup() takes the pair down again. Signing
// in leaves its token in the shared Auth instance, so it has to come before requests that need a
// user. Finished renders are fetched by plain address with download(), as a browser would, and
// jpeg() supplies the frame pictures.
QByteArray download(const QString &address, QByteArray *contentType = nullptr)
{
    // Declared before the reply so that it is destroyed after it.
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(address))));
    QElapsedTimer timer;
    timer.start();
    // The reply makes progress only while the event loop turns, so the wait handles events instead
    // of blocking.
    while (!reply->isFinished() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (contentType)
        *contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    // A failed download and an empty body both come back as an empty array; the callers look for
    // content, so either one fails their checks.
    return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
}

QByteArray jpeg(const QColor &colour)
{
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return out;
}

} // namespace

// Holds one client and server pair, set up again for each test because the settings differ between
// them.
class TestServerReplies : public QObject {
    Q_OBJECT

    test::ClientAndServer world;

    void start(const ServerSettings &settings = {}) { QVERIFY(world.setUp(settings)); }
    Value run(const QString &name, ValueList args, const Value &options = Value::record())
    {
        return world.run(name, std::move(args), options);
    }

    // Turns the callback of Auth into a plain return value. The code starts at -1 and stays so if
    // no answer comes within 30 s, which matches neither SUCCESS nor FAILED in the checks.
    int signIn(const QString &email, const QString &password)
    {
        int code = -1;
        Auth::Instance().signInEmail(email, password, [&](int c) { code = c; });
        QElapsedTimer timer;
        timer.start();
        while (code < 0 && timer.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return code;
    }

private Q_SLOTS:
    void cleanup() { world.tearDown(); }

    void versionRecordUnderThisDevicesKeys_data()
    {
        QTest::addColumn<QString>("newest");
        QTest::addColumn<QString>("store");
        // Two empty settings mean that nothing is announced by hand: the version then falls back
        // to the server's own and the store address stays empty.
        QTest::newRow("off") << "" << "";
        QTest::newRow("a newer version") << "2.0.0" << "https://store.example.org/kestro";
    }

    void versionRecordUnderThisDevicesKeys()
    {
        QFETCH(QString, newest);
        QFETCH(QString, store);
        ServerSettings settings;
        settings.newestVersion = newest;
        settings.storeURL = store;
        start(settings);
        const Value record = run("getVersion", {});
        const QString device = Configuration::Instance().deviceType();
        // A phone reads its system's keys, a desktop its maker's: the same record.
        for (const QString &phone : {QStringLiteral("ios"), QStringLiteral("android")}) {
            // Compared with this device's entry rather than a fixed text, so the check holds on
            // whichever system the test runs.
            QCOMPARE(record.get(phone + "_version").toString(), record.get(device + "_version").toString());
            QCOMPARE(record.get(phone + "_store_url").toString(), store);
        }
        // Off, the server announces its own build's version: the one the app is packaged with.
        QFile packaged(QStringLiteral(KESTRO_SOURCE_DIR "/config/Configuration.xml"));
        QVERIFY(packaged.open(QIODevice::ReadOnly));
        // The macro joins the literals around it at compile time, so the packaged file must carry
        // the very version this test was built with.
        QVERIFY(packaged.readAll().contains("name=\"Version\" value=\"" KESTRO_VERSION "\""));
        QCOMPARE(record.get(device + "_version").toString(), newest.isEmpty() ? QStringLiteral(KESTRO_VERSION) : newest);
        QCOMPARE(record.get(device + "_store_url").toString(), store);
    }

    // Signing in with an unknown address and an empty password creates the account. From then on
    // the reset link in the outbox is the way in, and following it must yield a token and a user.
    void signUpWithoutPasswordThenTheResetLink()
    {
        start();
        // Written in mixed case on purpose: the user comes back with the address in lower case,
        // and the second sign-in uses that form.
        QCOMPARE(signIn("New@Example.org", ""), int(Auth::SUCCESS));
        QVERIFY(!Auth::Instance().authToken().isEmpty());
        QCOMPARE(ApplicationController::current_user()->getProperty("email").toString(), QStringLiteral("new@example.org"));
        // The address is taken now: the empty password no longer opens it.
        QCOMPARE(signIn("new@example.org", ""), int(Auth::FAILED));

        QFile outbox(world.dir->filePath("server/outbox.txt"));
        QVERIFY(outbox.open(QIODevice::ReadOnly));
        const QString link = QString::fromUtf8(outbox.readAll()).trimmed().section(' ', -1);
        QVERIFY2(link.startsWith("kestro://reset/"), qPrintable(link));
        const Value confirmed = run("resetConfirm", {link.section("kestro://reset/", 1)});
        QVERIFY(confirmed["status"].toBool());
        QVERIFY(!confirmed["authToken"].toString().isEmpty());
        QVERIFY(confirmed["user"].objectAs<AppUser>());
    }

    void facebookSignInIsRefused()
    {
        start();
        const Value answer = run("signIn", {}, Value::record({{"token", "EAAB"}, {"strategy", "facebook"}, {"device", "linux"}}));
        QCOMPARE(answer["status"].toBool(), false);
        QVERIFY(Auth::Instance().authToken().isEmpty());
    }

    void renderAddressesAndPage()
    {
        start();
        QCOMPARE(signIn("rt@example.org", "pw"), int(Auth::SUCCESS));
        // The story is built on the app's side, and the server's reply to createStory is a
        // separate object. Only its id is copied over, so the updates below send the local frames
        // to the right story.
        auto story = std::make_shared<Story>();
        story->create(2);
        const auto made = run("createStory", {Value(story)})["story"].objectAs<Story>();
        QVERIFY(made);
        story->setId(made->id());
        QVERIFY(run("updateStory", {Value(story)})["status"].toBool());
        for (int i = 0; i < 2; ++i) {
            // Two different colours, so the animation has two distinct pictures.
            story->frames()[size_t(i)]->setImage(jpeg(i ? Qt::blue : Qt::red));
            run("updateFrame", {story->id(), Value(story->frames()[size_t(i)])});
        }
        auto render = run("createRender", {story->id(), "gif"}, Value::record({{"delay", "20"}}))["render"].objectAs<Render>();
        QVERIFY(render);
        // Until the render is made, all three addresses point to a placeholder; the same word must
        // be gone from the page and video addresses afterwards.
        QVERIFY(render->imageURL().contains("missing"));
        QVERIFY(render->videoURL().contains("missing"));
        QVERIFY(render->url().contains("missing"));
        render->setStatus(Render::STATUS_READY);
        run("updateRender", {story->id(), Value(render)});
        // Rendering goes on after updateRender has answered, so asking for the finished record
        // earlier could find it not done.
        world.server->waitForRenders();
        const auto done = run("getRender", {story->id(), render->uid()}, Value::record({{"force", true}}))["render"].objectAs<Render>();
        QVERIFY(done && done->isDone());
        QVERIFY(!done->url().contains("missing"));
        QVERIFY(!done->videoURL().contains("missing"));
        QByteArray type;
        const QByteArray page = download(done->url(), &type);
        QVERIFY(type.startsWith("text/html"));
        QVERIFY(page.contains(done->imageURL().toUtf8()));
        // The first six bytes of a GIF name its format, so this proves the address serves a real
        // GIF and not an error page.
        QCOMPARE(download(done->imageURL()).left(6), QByteArray("GIF89a"));
    }

    void everyPremadeShapeBuilds()
    {
        start();
        QCOMPARE(signIn("shapes@example.org", "pw"), int(Auth::SUCCESS));
        const Value shapes = run("getShapes", {"1"})["shapes"];
        // More than one row of three in the picker.
        QVERIFY(shapes.size() >= 10);
        for (int i = 0; i < shapes.size(); ++i) {
            const QString name = shapes.at(i)["name"].toString();
            // Declared inside the loop, so each shape starts out null and one left from the round
            // before can't pass for this one. The callback may come later; the check below keeps
            // turning the event loop until it does.
            std::shared_ptr<ShapeComponent> shape;
            Shapes::Instance().loadShape(name, [&](const std::shared_ptr<ShapeComponent> &s) { shape = s; });
            QTRY_VERIFY2(shape, qPrintable(name));
            QCOMPARE(shape->getProperty("name").toString(), name);
            // A shape that loaded without its parts, or with no area, would still have the right
            // name, so both are checked too.
            QVERIFY2(shape->numChildren() >= 2, qPrintable(name));
            QVERIFY(shape->width() > 0 && shape->height() > 0);
        }
    }
};

QTEST_MAIN(TestServerReplies)
#include "tst_serverreplies.moc"
