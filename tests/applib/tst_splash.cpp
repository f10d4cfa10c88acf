/*
 * Drives a WelcomeScreen step by step. make() gives it a loader that stores the two finish
 * callbacks instead of reading pictures, so a test decides when and in which order they arrive.
 * Time moves when a test advances the virtual clock, which fires the screen's timer. A typical
 * test calls make(), hands over pictures through the stored callbacks, advances the clock and then
 * reads the placement, alpha or timer state.
 */
#include "applib/application/views/WelcomeScreen.h"
#include "applib/managers/Manager.h"
#include "platform/VirtualClock.h"
#include "platform/display/Stage.h"

#include <QtTest>

using namespace kestro;

// The splash with loads the test finishes by hand, in any order.
class TestSplash : public QObject {
    Q_OBJECT

    VirtualClock *clock = nullptr;
    // Held here as well as by the screen's size callback, which reads the stage through this
    // object at the time it is called.
    std::shared_ptr<Stage> stage;
    // Filled when the screen asks for its pictures. Calling one before that would throw, since an
    // empty std::function cannot be called.
    std::function<void(QImage)> splashDone, backgroundDone;

    std::shared_ptr<WelcomeScreen> make(double w, double h)
    {
        // The size is set before the screen exists, so its first placement already sees the stage
        // of this test.
        stage->setStageSize(w, h);
        auto screen = std::make_shared<WelcomeScreen>(
            stage, [this] { return QSizeF(stage->stageWidth(), stage->stageHeight()); },
            [this](const QString &path, std::function<void(QImage)> done) {
                (path == WelcomeScreen::IMAGE_URL ? splashDone : backgroundDone) = std::move(done);
            });
        // The tests call the stored callbacks right after make() returns, so the screen has to be
        // started here.
        screen->start();
        return screen;
    }
    static QImage picture(int w, int h)
    {
        // A new QImage has undefined pixels, hence the fill.
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(Qt::white);
        return image;
    }

private Q_SLOTS:
    void init()
    {
        Manager::destroyAll();
        // The clock is owned by whoever install() hands it to; this pointer is borrowed and is
        // replaced at the next init().
        clock = &static_cast<VirtualClock &>(Clock::install(std::make_unique<VirtualClock>()));
        stage = std::make_shared<Stage>();
    }
    void cleanup() { stage.reset(); }

    void placement_data()
    {
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        QTest::addColumn<double>("s");
        QTest::addColumn<double>("y");
        QTest::addColumn<bool>("scaled");
        // The scale is the smaller of w/750 and h/1314, here 920/1314 = 0.7002. This size has an
        // offset of its own: y is -25 times the scale, while the other rows use 50 times the
        // scale.
        QTest::newRow("640x920") << 640.0 << 920.0 << 0.7002 << -17.50 << false;
        QTest::newRow("640x960") << 640.0 << 960.0 << 0.7306 << 36.53 << false;
        QTest::newRow("750x1314") << 750.0 << 1314.0 << 1.0 << 50.0 << false;
        QTest::newRow("1000x1500") << 1000.0 << 1500.0 << 1.1416 << 57.08 << true;
        // On a tall stage the width decides: 720/750 = 0.96 is less than 1920/1314 = 1.46, so y is
        // 50 * 0.96 = 48.
        QTest::newRow("720x1920") << 720.0 << 1920.0 << 0.96 << 48.0 << true;
    }
    void placement()
    {
        QFETCH(double, w);
        QFETCH(double, h);
        QFETCH(double, s);
        QFETCH(double, y);
        QFETCH(bool, scaled);
        auto screen = make(w, h);
        splashDone(picture(400, 300));
        backgroundDone(picture(75, 131));
        clock->advance(3);
        QVERIFY(std::abs(screen->y() - y) < 0.01);
        QCOMPARE(screen->isScaled(), scaled);
        // An unscaled splash keeps the picture's own 400 units although y still follows the scale.
        // For 1000x1500 the width is 400 * 1.1416, about 456.6, and x is 500 - 228.3.
        const double shown = scaled ? 400 * s : 400;
        QVERIFY(std::abs(screen->width() - shown) < 0.01 * shown);
        QVERIFY(std::abs(screen->x() - (w / 2 - shown / 2)) < 0.5);
        // The background is stretched to the whole screen.
        QVERIFY(std::abs(screen->background().width() - w) < 0.01);
        QVERIFY(std::abs(screen->background().height() - h) < 0.01);
    }

    void fadesInAndStopsOnceReady()
    {
        auto screen = make(750, 1314);
        splashDone(picture(400, 300));
        // First firing places only; then 0.3, 0.6, 0.9, full.
        clock->advance(1);
        QCOMPARE(screen->alpha(), 0.0);
        clock->advance(4);
        QVERIFY(screen->alpha() >= 1);
        QVERIFY(screen->timerRunning());
        // The flag is read when the timer fires, so the timer goes on until the next step.
        screen->ready = true;
        clock->advance(1);
        QVERIFY(!screen->timerRunning());
    }

    void readyAtTheFirstStepHoldsAtThirtyPercent()
    {
        auto screen = make(750, 1314);
        // Ready is set before the picture arrives. The fade still takes its first step once the
        // splash is there, and then the stopped timer leaves alpha at 0.3.
        screen->ready = true;
        clock->advance(1);
        splashDone(picture(400, 300));
        clock->advance(10);
        QCOMPARE(screen->alpha(), 0.3);
        QVERIFY(!screen->timerRunning());
    }

    void scaledOnceWhicheverLoadsFirst_data()
    {
        QTest::addColumn<bool>("splashFirst");
        QTest::newRow("splash first") << true;
        QTest::newRow("background first") << false;
    }
    void scaledOnceWhicheverLoadsFirst()
    {
        QFETCH(bool, splashFirst);
        auto screen = make(1000, 1500);
        if (splashFirst) {
            splashDone(picture(400, 300));
            backgroundDone(picture(10, 10));
        } else {
            backgroundDone(picture(10, 10));
            splashDone(picture(400, 300));
        }
        // Twenty steps give a repeated scaling the chance to show: applied twice, 1.1416 would
        // become about 1.303.
        clock->advance(20);
        QVERIFY(std::abs(screen->splash().scaleX() - 1000.0 / 750) < 1e-3 || std::abs(screen->splash().scaleX() - 1500.0 / 1314) < 1e-3);
        // Pins the smaller ratio, 1500/1314 = 1.1416, and not 1000/750 = 1.3333, which the looser
        // check above also lets through.
        QVERIFY(std::abs(screen->splash().scaleX() - std::min(1000.0 / 750, 1500.0 / 1314)) < 1e-9);
    }

    void unloadableSplashStaysTransparentUntilClosed()
    {
        auto screen = make(750, 1314);
        screen->ready = true;
        // A null image stands for a failed load. Without a splash to fade in, being ready does not
        // stop the timer, so closeScreen() has to.
        splashDone(QImage());
        clock->advance(50);
        QCOMPARE(screen->alpha(), 0.0);
        QVERIFY(screen->timerRunning());
        screen->closeScreen();
        QVERIFY(!screen->timerRunning());
        QVERIFY(!screen->parent());
        QVERIFY(!screen->background().parent());
        // A second close does nothing.
        screen->closeScreen();
        QVERIFY(!screen->parent());
    }

    void staysOnTopUntilReady()
    {
        auto screen = make(750, 1314);
        clock->advance(2);
        // The new sprite lands above the screen, and the next firing moves the screen back to the
        // last child index, which is the top.
        stage->addChild(std::make_shared<Sprite>());
        QVERIFY(stage->getChildAt(stage->numChildren() - 1) != screen.get());
        clock->advance(1);
        QCOMPARE(stage->getChildAt(stage->numChildren() - 1), screen.get());
    }
};

QTEST_MAIN(TestSplash)
#include "tst_splash.moc"
