/*
 * Pins down the tips and progress notices that appear over other views: their layout, their timed
 * life and which presses they let through. Tests put them on the fixture's root view and move a
 * manual clock past their steps, comparing alpha, visibility and parent before and after. Options
 * that shape a tip, such as dismissable, are set before it is added, because adding builds it. Two
 * tests compare a scaled picture with a stored one.
 */
#include "UiFixture.h"

#include "applib/application/views/controls/ActionButton.h"
#include "applib/application/views/controls/ProgressBar.h"
#include "applib/application/views/forms/Form.h"
#include "applib/application/views/forms/HelperTipForm.h"
#include "applib/application/views/forms/ProgressForm.h"
#include "applib/events/FormEvent.h"
#include "platform/display/TextField.h"
#include "support/ReferenceImages.h"

using namespace kestro;

class TestTips : public QObject {
    Q_OBJECT
    UiFixture f;

    std::shared_ptr<HelperTipForm> show(const QString &text, bool modal = false, int delay = 750)
    {
        auto tip = std::make_shared<HelperTipForm>(f.app.get(), text, modal, delay);
        f.root->addForm(tip, false);
        return tip;
    }
    // Something beneath the tips that counts the presses reaching it.
    std::shared_ptr<Sprite> target(int &presses)
    {
        // Covers the whole view with a fill, since a sprite is hit only where something is drawn.
        // The listener holds presses by reference, so no press may be sent once the test that owns
        // the counter has returned.
        auto s = std::make_shared<Sprite>();
        s->graphics().beginFill(0x888888, 1);
        s->graphics().drawRect(0, 0, 750, 1314);
        s->graphics().endFill();
        s->addEventListener(QLatin1String(MouseEvent::MOUSE_DOWN), [&presses](Event &) { ++presses; });
        f.root->addChild(s);
        return s;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(Fonts::load()); }
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    // The first two rows sit on both sides of two limits: at 25 characters the field is 50 high
    // and at 26 it is 110; at a width of 640 the text size is 35 and at 641 it is 40.
    void geometry_data()
    {
        QTest::addColumn<int>("appWidth");
        QTest::addColumn<int>("length");
        QTest::addColumn<double>("fieldHeight");
        QTest::addColumn<double>("textSize");
        QTest::newRow("25 characters, 640 wide") << 640 << 25 << 50.0 << 35.0;
        QTest::newRow("26 characters, 641 wide") << 641 << 26 << 110.0 << 40.0;
        QTest::newRow("26 characters, 750 wide") << 750 << 26 << 110.0 << 40.0;
    }
    void geometry()
    {
        QFETCH(int, appWidth);
        QFETCH(int, length);
        QFETCH(double, fieldHeight);
        QFETCH(double, textSize);
        // Has to precede show(), since the tip takes its width from this property.
        Configuration::Instance().setProperty(QStringLiteral("AppWidth"), appWidth);
        auto tip = show(QString(length, QLatin1Char('x')));
        QCOMPARE(tip->textField()->boxHeight(), fieldHeight);
        QCOMPARE(tip->textField()->defaultTextFormat().size, textSize);
        QCOMPARE(tip->componentWidth(), double(appWidth));
        UIComponent *box = tip->container();
        QCOMPARE(box->componentHeight(), 200.0);
        // The box's centre lies 75 above the view's.
        const QPointF centre = box->localToGlobal({box->componentWidth() / 2, 100});
        // 657 is half of 1314, so the box is centred at 582, the point hitTests() presses.
        QCOMPARE(centre.y(), 657 - 75.0);
        QCOMPARE(box->graphics().bounds().width(), box->componentWidth() + 50);
    }

    // Fade-in in four steps of 2 ms, full until the delay, fade-out in seven
    // steps of 5 ms, then gone from the display.
    void timeline()
    {
        auto tip = show(QStringLiteral("Frame added"));
        QCOMPARE(tip->alpha(), 0.0);
        f.clock->advance(6);
        QVERIFY(tip->alpha() < 1);
        f.clock->advance(2);
        QCOMPARE(tip->alpha(), 1.0);
        // The delay counts from the adding, not from the end of the fade-in, so 742 ms remain
        // after the first 8. Six fade-out steps take 30 ms and leave a trace of the tip; the
        // seventh, at 785 ms, removes it.
        f.clock->advance(750 - 8);
        QCOMPARE(tip->alpha(), 1.0);
        f.clock->advance(30);
        QVERIFY(tip->alpha() > 0 && tip->parent());
        f.clock->advance(5);
        QVERIFY(!tip->parent());
        QCOMPARE(tip->alpha(), 0.0);
    }

    void alertNeverEntersTheStack()
    {
        // An alert becomes a child of the root but no stack entry, so it has no say in which form
        // counts as the first.
        f.root->alert(QStringLiteral("Saved"));
        QCOMPARE(f.root->numChildren(), 1);
        QCOMPARE(f.root->viewStackSize(), 0);
        f.clock->advance(1500 + 40);
        QCOMPARE(f.root->numChildren(), 0);
    }

    void backdrop()
    {
        auto tip = show(QStringLiteral("Busy"), true);
        const auto &commands = tip->graphics().commands();
        QVERIFY(!commands.empty());
        QVERIFY(tip->graphics().commandStrings().join(QLatin1Char(' ')).contains(QLatin1String("0.6")));
        // Overshoots the view by 50 at the top and by 100 at the right and the bottom: -50 + 1464
        // = 1414.
        QCOMPARE(tip->graphics().bounds(), QRectF(0, -50, 750 + 100, 1314 + 150));
    }

    // A modal tip takes every press until it has gone, also once its box is
    // hidden; a plain one takes presses only on its box.
    void hitTests()
    {
        int presses = 0;
        target(presses);
        auto plain = show(QStringLiteral("Hint"));
        f.press({375, 100});
        f.release({375, 100});
        QCOMPARE(presses, 1);
        f.press({375, 582});
        f.release({375, 582});
        QCOMPARE(presses, 1);
        // Outlasts the 785 ms life of the plain tip, so the presses below meet the modal one
        // alone.
        f.clock->advance(800);

        auto modal = show(QStringLiteral("Wait"), true);
        modal->tapable = true;
        f.tap({375, 100});
        QCOMPARE(presses, 1);
        f.clock->advance(100);
        f.tap({375, 100});
        QCOMPARE(presses, 1);
        f.clock->advance(800);
        QVERIFY(!modal->parent());
        f.tap({375, 100});
        QCOMPARE(presses, 2);
    }

    void tapableHidesItsBoxOnly()
    {
        auto tip = std::make_shared<HelperTipForm>(f.app.get(), QStringLiteral("Tap me"));
        tip->tapable = true;
        f.root->addForm(tip, false);
        // Far from the box, whose centre is at 582: the tap need not hit it to hide it. The tip
        // itself still waits for its time, which is over by 800 ms.
        f.tap({20, 1200});
        QVERIFY(!tip->container()->visible());
        QVERIFY(tip->parent());
        f.clock->advance(800);
        QVERIFY(!tip->parent());
    }

    void dismiss()
    {
        auto tip = std::make_shared<HelperTipForm>(f.app.get(), QStringLiteral("Hide the tips?"), false, 3000);
        tip->dismissable = true;
        f.root->addForm(tip, false);
        ActionButton *button = tip->dismissButton();
        QVERIFY(button);
        QCOMPARE(button->componentHeight(), 65.0);
        // Its centre lies 125 below the tip's centre.
        QCOMPARE(button->y() + 32.5, 657 + 125.0);
        bool boxShownWhenHeard = false;
        int hides = 0;
        // Notes the box's state during the event: HIDE goes out while the box still shows, and
        // only afterwards do box and button disappear.
        tip->addEventListener(FormEvent::HIDE, [&](Event &) {
            ++hides;
            boxShownWhenHeard = tip->container()->visible();
        });
        f.tap(button->localToGlobal({button->componentWidth() / 2, 30}));
        QCOMPARE(hides, 1);
        QVERIFY(boxShownWhenHeard);
        QVERIFY(!tip->container()->visible());
        QVERIFY(!button->visible());
    }

    void progressNeverEnds()
    {
        auto progress = std::make_shared<ProgressForm>(f.app.get(), QStringLiteral("Saving..."), 10);
        f.root->addForm(progress, false);
        // Taken after the form was added, so that the count a day later shows whether waiting
        // timers pile up.
        const int timers = f.clock->pendingTimers();
        progress->setProgress(4);
        QCOMPARE(progress->_progressBar->fraction(), 0.4);
        QCOMPARE(progress->_progressBar->x(), 20.0);
        QCOMPARE(progress->_progressBar->y(), 150.0);
        QCOMPARE(progress->_progressBar->componentWidth(), 750.0 - 40);
        f.clock->advance(24LL * 3600 * 1000);
        QVERIFY(progress->parent());
        QCOMPARE(progress->alpha(), 1.0);
        QVERIFY(f.clock->pendingTimers() <= timers);
    }

    void progressPicture()
    {
        auto progress = std::make_shared<ProgressForm>(f.app.get(), QStringLiteral("Saving..."), 10);
        f.root->addForm(progress, false);
        progress->setProgress(6);
        f.clock->advance(20);
        // The strip from y 450 to 700 is cut out first, so the limit of 40 differing pixels
        // applies to the form and not to a mostly empty page.
        const QImage shot = f.shot(750, 1314).copy(0, 450, 750, 250).scaled(375, 125, Qt::IgnoreAspectRatio,
                                                                           Qt::SmoothTransformation);
        const QImage reference = ReferenceImages::load(shot, QStringLiteral(KESTRO_TEST_DATA "/applib/ui/data/progress.png"));
        QVERIFY(!reference.isNull());
        QVERIFY(ReferenceImages::differingPixels(shot, reference) < 40);
    }

    // A tip's lines are broken for the design's width; on a narrow screen they
    // are drawn smaller instead of running past its edges.
    void narrowScreenFitsTheLines()
    {
        const QString text = QStringLiteral("Select the undo or redo buttons\nwhen visible to change history");
        auto wide = show(text);
        QVERIFY(wide->textField()->textWidth() <= 750 - 20);
        const int designSize = wide->textField()->defaultTextFormat().size;
        f.tearDown();
        // Each setUp() needs its tearDown(); cleanup() supplies the one for this second, narrow
        // fixture.
        f.setUp(540, 960);
        auto narrow = show(text);
        QVERIFY(narrow->textField()->textWidth() <= 540 - 20);
        // 35 is the size geometry() expects at a width of 640, so anything below it was reduced
        // further to fit the line.
        QVERIFY(narrow->textField()->defaultTextFormat().size < 35);
        QCOMPARE(designSize, 40);
        const QRectF drawn = narrow->textField()->getRect(nullptr);
        QVERIFY(drawn.left() >= 0 && drawn.right() <= 540);
    }

    void tipPicture()
    {
        // Modal and dismissable, so one picture covers backdrop, box and button. The 20 ms below
        // lie past the 8 ms fade-in and well before the end at 750 ms.
        auto tip = std::make_shared<HelperTipForm>(f.app.get(), QStringLiteral("Copied"), true);
        tip->dismissable = true;
        f.root->addForm(tip, false);
        f.clock->advance(20);
        const QImage shot = f.shot(750, 1314).scaled(188, 329, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage reference = ReferenceImages::load(shot, QStringLiteral(KESTRO_TEST_DATA "/applib/ui/data/tip.png"));
        QVERIFY(!reference.isNull());
        QVERIFY(ReferenceImages::differingPixels(shot, reference) < 60);
    }
};

QTEST_MAIN(TestTips)
#include "tst_tips.moc"
