/*
 * Starts the whole application on a bare stage, with virtual time, a fake secure store and a local
 * HTTP server, and checks what stands at each point of the start. A test typically constructs
 * KestroApp, calls onPreinitialize() and onApplicationComplete(), then advances the clock so that
 * the configuration load can finish and the controller tree be built. The two calls may come on
 * either side of that load, and both orders are covered. The managers are process-wide, so init()
 * and cleanup() destroy them around every test.
 */
#include "KestroApp.h"
#include "application/controllers/AppController.h"
#include "application/controllers/MainController.h"
#include "applib/application/views/LoggerWindow.h"
#include "applib/application/views/View.h"
#include "applib/application/views/WelcomeScreen.h"
#include "applib/managers/Assets.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "managers/KestroService.h"
#include "platform/VirtualClock.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"
#include "platform/input/GestureEvent.h"
#include "support/FakeSecureStore.h"
#include "support/TestHttpServer.h"

#include "drawinglib/graphics/PictureControl.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

using namespace kestro;

// Each test holds its KestroApp as a local, so the application is gone before cleanup() releases
// the stage, the managers and the server.
class TestStartup : public QObject {
    Q_OBJECT

    VirtualClock *clock = nullptr;
    // Shared with the application under test; a test that needs another size changes it before
    // constructing the app.
    std::shared_ptr<Stage> stage;
    QTemporaryDir dir;
    // The app checks its version and session at start: against this, never
    // the packaged address.
    std::unique_ptr<TestHttpServer> server;

    // The packaged configuration with DebugMode set to the given text.
    QString configWithDebugMode(const QString &value)
    {
        QFile in(QStringLiteral(":/config/Configuration.xml"));
        if (!in.open(QIODevice::ReadOnly))
            return {};
        QString text = QString::fromUtf8(in.readAll());
        text.replace(QStringLiteral("name=\"DebugMode\" value=\"false\""),
                     QStringLiteral("name=\"DebugMode\" value=\"%1\"").arg(value));
        const QString path = dir.filePath(QStringLiteral("Configuration-%1.xml").arg(qHash(value)));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return {};
        out.write(text.toUtf8());
        return path;
    }

private Q_SLOTS:
    void init()
    {
        // Settings and singletons from an earlier test must go first; everything below is
        // installed into or created on a fresh set of managers.
        Manager::destroyAll();
        clock = &static_cast<VirtualClock &>(Clock::install(std::make_unique<VirtualClock>()));
        Logger::Instance().setEchoToDebugOutput(false);
        SecureStore::install(std::make_unique<FakeSecureStore>());
        server = std::make_unique<TestHttpServer>();
        QVERIFY(server->start());
        server->setReply("/api", TestHttpServer::Reply::json("{}"));
        // The 401 means that no session exists, so the start leads to the sign-in screen.
        server->setReply("/api/users/me", TestHttpServer::Reply::json("{}", 401));
        // Set before the service client is first created on the next line, so that the client does
        // not come up without the test server's address.
        Configuration::Instance().setProperty(QStringLiteral("ServiceURL"), server->url("/api"));
        KestroService::Instance();
        stage = std::make_shared<Stage>();
        stage->setStageSize(640, 1136);
    }
    void cleanup()
    {
        // The server goes last, so that it outlives the managers that may still hold its address.
        stage.reset();
        Manager::destroyAll();
        server.reset();
    }

    void configurationBeforeApplicationComplete()
    {
        KestroApp app(stage);
        app.onPreinitialize();
        // The load finishes on the clock and not inside onPreinitialize(). Advancing here, before
        // onApplicationComplete(), is what makes the configuration come first.
        clock->advance(10);
        QVERIFY(app.isConfigurationLoaded());
        QVERIFY(app.applicationController);
        QCOMPARE(ApplicationController::application(), app.applicationController.get());
        QVERIFY(app.applicationController->mainController);
        // Built before the stage was known: a width of 0 ...
        QCOMPARE(app.applicationController->view()->viewWidth(), 0.0);

        app.onApplicationComplete();
        // ... is derived again once it is.
        QCOMPARE(app.applicationController->view()->viewWidth(), 640.0);
        QCOMPARE(app.applicationController->view()->viewHeight(), 1136.0);
        QCOMPARE(Configuration::Instance().getProperty(QStringLiteral("NativeAppWidth")).toNumber(), 640.0);
        QCOMPARE(Configuration::Instance().appButtonHeight(), 98u);
        QVERIFY(Logger::Instance().getLogs().contains(QStringLiteral("Configuration Loaded")));
        QVERIFY(Logger::Instance().getLogs().contains(QStringLiteral("Version: 1.3.5")));
        // The server client stands before the tree, so the first sign-in check finds its operations.
        QVERIFY(Manager::exists<KestroService>());
    }

    void applicationCompleteBeforeConfiguration()
    {
        KestroApp app(stage);
        app.onPreinitialize();
        app.onApplicationComplete();
        // No controller yet, although the stage size is already known: the tree waits for the
        // configuration, which arrives with the next clock step. The view then has its 640 from
        // the start and needs no second pass.
        QVERIFY(!app.applicationController);
        QCOMPARE(app.applicationWidth(), 640.0);
        clock->advance(10);
        QVERIFY(app.applicationController);
        QCOMPARE(app.applicationController->view()->viewWidth(), 640.0);
        QCOMPARE(Assets::Instance().size(), 124);
        // The root view sits in the application object, the splash above all.
        QCOMPARE(app.applicationController->view()->parent(), &app.applicationDisplay());
    }

    void logicalSizeOnTheStage_data()
    {
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("scale");
        // Logical sizes are rounded down. The tablet takes its scale from a height of 1314: 1536 *
        // 1314 / 2048 = 985.5, which gives 985. The tall phone takes it from a width of 750: 2208
        // * 750 / 1242 = 1333.3, which gives 1333.
        QTest::newRow("tablet") << 1536.0 << 2048.0 << 985.0 << 1314.0 << 2048.0 / 1314;
        QTest::newRow("phone") << 640.0 << 1136.0 << 640.0 << 1136.0 << 1.0;
        QTest::newRow("landscape") << 2048.0 << 1536.0 << 1752.0 << 1314.0 << 1536.0 / 1314;
        QTest::newRow("tall phone") << 1242.0 << 2208.0 << 750.0 << 1333.0 << 1242.0 / 750;
    }
    void logicalSizeOnTheStage()
    {
        QFETCH(double, w);
        QFETCH(double, h);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, scale);
        stage->setStageSize(w, h);
        KestroApp app(stage);
        double reportedScale = 0;
        // Registered before the start calls so that the size reported during start-up reaches it.
        app.setLogicalSizeHandler([&](double, double, double s) { reportedScale = s; });
        app.onPreinitialize();
        app.onApplicationComplete();
        QCOMPARE(app.applicationWidth(), width);
        QCOMPARE(app.applicationHeight(), height);
        QCOMPARE(app.applicationScale(), scale);
        QCOMPARE(reportedScale, scale);
        QCOMPARE(app.applicationDisplay().scaleY(), scale);
        // The logical width times the scale fills the screen's width.
        clock->advance(10);
        // Rounding down can lose up to one logical unit, which is one scale on the screen. For the
        // tablet 985 * 1.5586 is about 1535.2, some 0.8 short of 1536 and within the limit of
        // 1.56. The small extra term absorbs floating-point error.
        QVERIFY(std::abs(app.applicationController->view()->viewWidth() * scale - w) < scale + 1e-9);
    }

    void unreadableConfigurationStaysOnTheSplash()
    {
        KestroApp app(stage);
        app.onPreinitialize(QStringLiteral("/nonexistent/Configuration.xml"));
        app.onApplicationComplete();
        // Two seconds is far more than the 10 ms in which a readable configuration loads in the
        // other tests, so a missing controller here means a failed load and not a slow one.
        clock->advance(2000);
        QVERIFY(!app.applicationController);
        QVERIFY(!app.isConfigurationLoaded());
        bool fatal = false;
        for (const auto &entry : Logger::Instance().entries())
            fatal = fatal || entry.level == Logger::FATAL;
        QVERIFY(fatal);
        // The splash is still up, on top of the stage.
        QCOMPARE(stage->getChildAt(stage->numChildren() - 1), app.welcomeScreen().get());
        QVERIFY(app.welcomeScreen()->alpha() > 0);
    }

    // The start-up splash stays over the checks of the version and the
    // session, and goes once the sign-in screen has taken over.
    void splashClosesOnceTheSignInScreenTakesOver()
    {
        KestroApp app(stage);
        app.onPreinitialize();
        app.onApplicationComplete();
        clock->advance(200);
        QVERIFY(app.welcomeScreen()->parent());
        QElapsedTimer timer;
        timer.start();
        // The replies come over a real socket while the app's timers run on the virtual clock, so
        // both have to be driven in turn. The limit of 10 s is real time and keeps a splash that
        // stays up from hanging the run.
        while (app.welcomeScreen()->parent() && timer.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            clock->advance(1);
        }
        QVERIFY(!app.welcomeScreen()->parent());
        // One request shows that the session was checked, and checked once, before the splash
        // went.
        QCOMPARE(server->requestsTo("/api/users/me").size(), 1);
    }

    void rebuildAfterSignOut()
    {
        KestroApp app(stage);
        app.onPreinitialize();
        app.onApplicationComplete();
        clock->advance(10);
        // A marker on top of the 124 packaged pictures. After the rebuild the count must be 125;
        // registering from an emptied set would bring it back to 124.
        Assets::Instance().setAsset(QStringLiteral("ExtraIcon"), Value("images/ExtraIcon.png"));
        // Holding the old controller keeps its address from being reused, so the inequality below
        // does prove that a new one was built. The old view is held as well, to see that it has
        // been emptied.
        auto first = app.applicationController;
        auto firstView = first->view();
        QVERIFY(firstView->numChildren() > 0);

        app.beginCreation();
        QVERIFY(app.applicationController != first);
        QCOMPARE(ApplicationController::application(), app.applicationController.get());
        QCOMPARE(firstView->numChildren(), 0);
        // The pictures are not registered again (the extra one survives).
        QCOMPARE(Assets::Instance().size(), 125);
        QVERIFY(app.applicationController->view()->numChildren() > 0);
        // Drops the test's hold on the old controller and lets the clock run on. There is nothing
        // to compare: a callback still aimed at the old tree would show up here as a crash.
        first.reset();
        clock->advance(1);
    }

    void debugModeFlag_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("overlay");
        QTest::newRow("false") << "false" << false;
        QTest::newRow("no") << "no" << false;
        QTest::newRow("true") << "true" << true;
        QTest::newRow("t") << "t" << true;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("yes") << "yes" << true;
        // The comparison respects case: "False" is not the word "false", so it counts as on.
        QTest::newRow("capitalised False") << "False" << true;
    }
    void debugModeFlag()
    {
        QFETCH(QString, value);
        QFETCH(bool, overlay);
        const QString path = configWithDebugMode(value);
        QVERIFY(!path.isEmpty());
        KestroApp app(stage);
        app.onPreinitialize(path);
        app.onApplicationComplete();
        clock->advance(10);
        QVERIFY(app.applicationController);
        // A flag that is off builds no overlay at all, as opposed to building a hidden one. When
        // on, there is one logger window and one counters layer for the single build.
        QCOMPARE(app.loggerWindows().size(), std::size_t(overlay ? 1 : 0));
        QCOMPARE(app.countersLayers().size(), std::size_t(overlay ? 1 : 0));
    }

    // A developer's switch over the packaged flag: "false" packaged, on by
    // the environment, and "shown" opens the overlay at once.
    void debugModeFromTheEnvironment_data()
    {
        QTest::addColumn<QString>("env");
        QTest::addColumn<int>("windows");
        QTest::addColumn<bool>("shown");
        // The null string stands for a variable that is not set, which the test tells apart from
        // one set to an empty text.
        QTest::newRow("unset") << QString() << 0 << false;
        QTest::newRow("true") << "true" << 1 << false;
        QTest::newRow("shown") << "shown" << 1 << true;
        QTest::newRow("no") << "no" << 0 << false;
    }
    void debugModeFromTheEnvironment()
    {
        QFETCH(QString, env);
        QFETCH(int, windows);
        QFETCH(bool, shown);
        if (env.isNull())
            qunsetenv("KESTRO_DEBUG_MODE");
        else
            qputenv("KESTRO_DEBUG_MODE", env.toUtf8());
        KestroApp app(stage);
        app.onPreinitialize(configWithDebugMode(QStringLiteral("false")));
        app.onApplicationComplete();
        clock->advance(10);
        // Removed ahead of the comparisons, because a failing QCOMPARE leaves the function at once
        // and the variable would carry over into later tests.
        qunsetenv("KESTRO_DEBUG_MODE");
        // The count has to be checked first: with no windows the loops below run zero times and
        // would pass whatever the overlay did.
        QCOMPARE(int(app.loggerWindows().size()), windows);
        for (const auto &window : app.loggerWindows())
            QCOMPARE(window->visible(), shown);
        for (const auto &layer : app.countersLayers())
            QCOMPARE(layer->visible(), shown);
    }

    void debugOverlayPerRebuildWithItsOwnToggle()
    {
        KestroApp app(stage);
        app.onPreinitialize(configWithDebugMode(QStringLiteral("true")));
        app.onApplicationComplete();
        clock->advance(10);
        // A second build adds its own window and keeps the first one, hence two. Both must follow
        // the same gesture and the same toggle, or they would drift apart.
        app.beginCreation();
        QCOMPARE(app.loggerWindows().size(), std::size_t(2));
        for (const auto &window : app.loggerWindows()) {
            QVERIFY(!window->visible());
            QCOMPARE(window->parent(), &app.popupLayer());
        }
        // The tap listeners attach once the stage is there (a 1 s poll).
        clock->advance(1000);
        // Dispatched straight to the stage, so the test depends on the listeners there and not on
        // gesture recognition.
        GestureEvent tap(QLatin1String(GestureEvent::GESTURE_TWO_FINGER_TAP), GestureEvent::Phase::All, QPointF(10, 10));
        stage->dispatchEvent(tap);
        for (const auto &window : app.loggerWindows())
            QVERIFY(window->visible());
        for (const auto &layer : app.countersLayers()) {
            QVERIFY(layer->visible());
            QVERIFY(layer->getChildByName(QStringLiteral("Stats"))); // the frame-rate and memory panel
        }
        // F12 flips them back.
        app.toggleDebugOverlay();
        for (const auto &window : app.loggerWindows())
            QVERIFY(!window->visible());
    }

    // Every decoder of the process, the service's pictures among them, works
    // under the picture limit from start-up on, with no picture control made.
    void pictureLimitHoldsFromStartUp()
    {
        // Decoded at 4 bytes a pixel this takes 1200 * 1200 * 4 = 5,760,000 bytes, about 5.5 MB,
        // well over the 1 MB set below, however small the PNG itself is.
        QImage big(1200, 1200, QImage::Format_ARGB32);
        big.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(big.save(&buffer, "PNG"));
        QImageReader::setAllocationLimit(1); // a limit the picture does not fit in
        QImage decoded;
        // Proves that the low limit is in force; without this the later success would say nothing.
        QVERIFY(!decoded.loadFromData(png));
        // The constructor alone must raise the limit, so neither start call is made. The limit is
        // static in QImageReader and therefore applies to plain QImage loading too.
        KestroApp app(stage);
        QCOMPARE(QImageReader::allocationLimit(), PictureControl::ALLOCATION_LIMIT_MB);
        QVERIFY(decoded.loadFromData(png));
        QCOMPARE(decoded.size(), big.size());
    }

    void frameRateText()
    {
        KestroApp app(stage);
        app.onPreinitialize(configWithDebugMode(QStringLiteral("true")));
        app.onApplicationComplete();
        clock->advance(10);
        app.toggleDebugOverlay();
        stage->stopFrames(); // frames are fed by hand below
        const qint64 start = clock->now();
        // 59 frames in 1.02 s.
        for (int i = 0; i < 59; ++i) {
            // 58 steps of 17 ms make 986 ms, still short of a second, and the last step adds the
            // remaining 34 ms to reach 1020. The reading is then 59 / 1.02 = 57.84, shown as 57.8;
            // dividing by a flat second would give 59.0.
            clock->advance(i == 58 ? 1020 - (clock->now() - start) : 17);
            stage->dispatchEvent(QLatin1String("enterFrame"));
        }
        QCOMPARE(app.fpsText(), QStringLiteral("FPS: 57.8"));
        // The whole reading is shown, never cut at the field's edge.
        const auto field = app.fpsField();
        QVERIFY(field);
        QVERIFY(field->width() >= 200);
        QVERIFY(field->width() >= field->textWidth());
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
