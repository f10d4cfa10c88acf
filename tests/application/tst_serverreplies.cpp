// The local server's answers as the app's own REST client reads them: the
// version record under this device's keys, a sign-up without a password and
// its reset link, Facebook sign-in refused, a render's addresses and page,
// and every premade shape built by the app's shape manager.
#include "KestroServer.h"
#include "application/models/AppUser.h"
#include "application/models/Render.h"
#include "applib/application/controllers/ApplicationController.h"
#include "applib/managers/Auth.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/components/ShapeComponent.h"
#include "drawinglib/managers/Shapes.h"
#include "managers/KestroService.h"
#include "platform/VirtualClock.h"
#include "platform/storage/StorageDirectory.h"
#include "support/FakeSecureStore.h"

#include <QBuffer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QtTest>

using namespace kestro;

namespace {

QByteArray download(const QString &address, QByteArray *contentType = nullptr)
{
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(address))));
    QElapsedTimer timer;
    timer.start();
    while (!reply->isFinished() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (contentType)
        *contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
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

class TestServerReplies : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<KestroServer> server;
    VirtualClock *clock = nullptr;

    void start(const ServerSettings &settings = {})
    {
        server = std::make_unique<KestroServer>(settings);
        QVERIFY(server->open(dir->filePath("server")));
        QVERIFY(server->start(0));
        Configuration &config = Configuration::Instance();
        config.setProperty("ServiceURL", server->apiURL());
        config.setProperty("TokenHeader", QStringLiteral("X-AUTH-TOKEN"));
        config.setProperty("StoryWidth", QStringLiteral("600"));
        config.setProperty("StoryHeight", QStringLiteral("600"));
        KestroService::Instance();
    }

    Value run(const QString &name, ValueList args, const Value &options = Value::record())
    {
        auto answer = std::make_shared<Value>();
        auto answered = std::make_shared<bool>(false);
        args.push_back(Value::callback([answer, answered](const ValueList &a) {
            *answer = a.empty() ? Value() : a[0];
            *answered = true;
        }));
        args.push_back(options);
        Service::Instance().call(KestroService::Instance().operation(name), std::move(args));
        QElapsedTimer timer;
        timer.start();
        while (!*answered && timer.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            clock->advance(10);
        }
        return *answer;
    }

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
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        StorageDirectory::instance().setRoot(dir->filePath("app"));
        QDir().mkpath(dir->filePath("app"));
        Manager::destroyAll();
        clock = &static_cast<VirtualClock &>(Clock::install(std::make_unique<VirtualClock>()));
        SecureStore::install(std::make_unique<FakeSecureStore>());
        Logger::Instance().setEchoToDebugOutput(false);
    }

    void cleanup()
    {
        ApplicationController::setUser(nullptr);
        Manager::destroyAll();
        server.reset();
        dir.reset();
    }

    void versionRecordUnderThisDevicesKeys_data()
    {
        QTest::addColumn<QString>("newest");
        QTest::addColumn<QString>("store");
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
        // Off, the server announces its own build's version: the one the app is packaged with.
        QFile packaged(QStringLiteral(KESTRO_SOURCE_DIR "/config/Configuration.xml"));
        QVERIFY(packaged.open(QIODevice::ReadOnly));
        QVERIFY(packaged.readAll().contains("name=\"Version\" value=\"" KESTRO_VERSION "\""));
        QCOMPARE(record.get(device + "_version").toString(), newest.isEmpty() ? QStringLiteral(KESTRO_VERSION) : newest);
        QCOMPARE(record.get(device + "_store_url").toString(), store);
    }

    void signUpWithoutPasswordThenTheResetLink()
    {
        start();
        QCOMPARE(signIn("New@Example.org", ""), int(Auth::SUCCESS));
        QVERIFY(!Auth::Instance().authToken().isEmpty());
        QCOMPARE(ApplicationController::current_user()->getProperty("email").toString(), QStringLiteral("new@example.org"));
        // The address is taken now: the empty password no longer opens it.
        QCOMPARE(signIn("new@example.org", ""), int(Auth::FAILED));

        QFile outbox(dir->filePath("server/outbox.txt"));
        QVERIFY(outbox.open(QIODevice::ReadOnly));
        const QString link = QString::fromUtf8(outbox.readAll()).trimmed().section(' ', -1);
        QVERIFY2(link.startsWith("kestro://reset/"), qPrintable(link));
        const Value confirmed = run("resetConfirm", {link.section("kestro://reset/", 1)});
        QVERIFY(confirmed["status"].toBool());
        QVERIFY(!confirmed["authToken"].toString().isEmpty());
        const auto user = confirmed["user"].objectAs<AppUser>();
        QVERIFY(user);
        Auth::Instance().setAuthToken(confirmed["authToken"].toString());
        QVERIFY(run("updateUser", {user->id(), Value::record({{"password", "chosen"}})})["status"].toBool());
        QCOMPARE(signIn("new@example.org", "chosen"), int(Auth::SUCCESS));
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
        auto story = std::make_shared<Story>();
        story->create(2);
        const auto made = run("createStory", {Value(story)})["story"].objectAs<Story>();
        QVERIFY(made);
        story->setId(made->id());
        QVERIFY(run("updateStory", {Value(story)})["status"].toBool());
        for (int i = 0; i < 2; ++i) {
            story->frames()[size_t(i)]->setImage(jpeg(i ? Qt::blue : Qt::red));
            run("updateFrame", {story->id(), Value(story->frames()[size_t(i)])});
        }
        auto render = run("createRender", {story->id(), "gif"}, Value::record({{"delay", "20"}}))["render"].objectAs<Render>();
        QVERIFY(render);
        QVERIFY(render->imageURL().contains("missing"));
        QVERIFY(render->videoURL().contains("missing"));
        QVERIFY(render->url().contains("missing"));
        render->setStatus(Render::STATUS_READY);
        run("updateRender", {story->id(), Value(render)});
        server->waitForRenders();
        const auto done = run("getRender", {story->id(), render->uid()}, Value::record({{"force", true}}))["render"].objectAs<Render>();
        QVERIFY(done && done->isDone());
        QVERIFY(!done->url().contains("missing"));
        QVERIFY(!done->videoURL().contains("missing"));
        QByteArray type;
        const QByteArray page = download(done->url(), &type);
        QVERIFY(type.startsWith("text/html"));
        QVERIFY(page.contains(done->imageURL().toUtf8()));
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
            std::shared_ptr<ShapeComponent> shape;
            Shapes::Instance().loadShape(name, [&](const std::shared_ptr<ShapeComponent> &s) { shape = s; });
            QTRY_VERIFY2(shape, qPrintable(name));
            QCOMPARE(shape->getProperty("name").toString(), name);
            QVERIFY2(shape->numChildren() >= 2, qPrintable(name));
            QVERIFY(shape->width() > 0 && shape->height() > 0);
        }
    }
};

QTEST_MAIN(TestServerReplies)
#include "tst_serverreplies.moc"
