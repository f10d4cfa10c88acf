/*
 * Checks the button and the spinner on a clock that the tests move by hand, so a 500 ms highlight
 * or an 83 ms tick is tested to the millisecond without waiting. A control is put on the fixture's
 * root, taps go in at screen coordinates through the fixture, and results are read from the
 * control itself. The spinner tests compare snapshots of the ticks' fade counts to learn which
 * tick has just lit.
 */
#include "UiFixture.h"

#include "applib/application/views/controls/ActionButton.h"
#include "applib/application/views/controls/Spinner.h"
#include "applib/application/views/controls/Tick.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/TextField.h"

using namespace kestro;

class TestControls : public QObject {
    Q_OBJECT
    UiFixture f;

    // Size and label go in before buildView(), which lays the text out from them; 0 by 0 leaves
    // the button to size itself. At (100, 100) a 300 x 70 button covers x 100 to 400 and y 100 to
    // 170, so the taps at (250, 135) hit its centre.
    std::shared_ptr<ActionButton> action(const QString &label, double width = 0, double height = 0)
    {
        auto button = std::make_shared<ActionButton>();
        button->label = label;
        button->setSize(width, height);
        button->setPosition(100, 100);
        button->buildView();
        f.root->addChild(button);
        return button;
    }
    // The index of the tick whose fade began most recently, or -1.
    static std::vector<int> fadeCounts(const Spinner &spinner)
    {
        // One count per tick in tick order, so two snapshots can be compared index by index.
        std::vector<int> counts;
        for (const auto &tick : spinner.ticks())
            counts.push_back(tick->fadeCount());
        return counts;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(Fonts::load()); }
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void actionButtonSizesToItsText_data()
    {
        QTest::addColumn<QString>("label");
        QTest::newRow("short") << QStringLiteral("Go");
        QTest::newRow("long") << QStringLiteral("Give feedback");
    }
    void actionButtonSizesToItsText()
    {
        QFETCH(QString, label);
        auto button = action(label);
        const double measured = button->text()->textWidth();
        // Without this a font that measures nothing would still pass, as 0 + 18.
        QVERIFY(measured > 0);
        QCOMPARE(button->componentWidth(), measured + 18);
        QCOMPARE(button->componentHeight(), button->text()->textHeight() + 5 + 3);
        // A given size wins over the text, and the text box takes the full 300.
        auto fixed = action(label, 300, 70);
        QCOMPARE(fixed->componentWidth(), 300.0);
        QCOMPARE(fixed->text()->boxWidth(), 300.0);
    }

    void actionButtonColours()
    {
        // A zero first argument does not come out as black: the background reads 0xFFFFFF.
        ActionButton plain(0, 0, 0xFFFFFF);
        QCOMPARE(plain.backgroundColor, 0xFFFFFFu);
        QCOMPARE(plain.borderColor, 0x686868u);
        QCOMPARE(plain.textColor, 0xFFFFFFu);
        QCOMPARE(plain.highlightFillColor, 0xFFFFFFu);
        // Alphas of 0.0 are kept as given, unlike the zero colour above.
        ActionButton given(0x112233, 0x445566, 0, 0.0, 0.0, 0x778899);
        QCOMPARE(given.backgroundColor, 0x112233u);
        QCOMPARE(given.backgroundAlpha, 0.0);
        QCOMPARE(given.borderAlpha, 0.0);
        QCOMPARE(given.highlightFillColor, 0x778899u);
    }

    // A release on the button sends select and the highlight lasts 500 ms; a
    // press that leaves sends nothing; a selected button keeps the highlight.
    void actionButtonPressAndRelease()
    {
        auto button = action(QStringLiteral("Sign in"), 300, 70);
        int selects = 0;
        button->addEventListener(QLatin1String(DisplayEvent::SELECT), [&](Event &) { ++selects; });
        f.tap({250, 135});
        QCOMPARE(selects, 1);
        QVERIFY(button->isHighlighted());
        f.clock->advance(499);
        QVERIFY(button->isHighlighted());
        f.clock->advance(1);
        QVERIFY(!button->isHighlighted());

        f.press({250, 135});
        // y 600 is far below the button's bottom edge at 170.
        f.move({250, 600});
        f.release({250, 600});
        QCOMPARE(selects, 1);
        f.clock->advance(500);
        QVERIFY(!button->isHighlighted());

        // Selected by code, the button still reports a tap, but the highlight outlasts the 500 ms.
        button->select();
        f.tap({250, 135});
        f.clock->advance(600);
        QCOMPARE(selects, 2);
        QVERIFY(button->isHighlighted());
    }

    void actionButtonGoneBeforeItsRedraw()
    {
        auto button = action(QStringLiteral("Go"), 200, 60);
        f.tap({150, 130});
        f.root->removeChild(button.get());
        // The test drops its own reference while the 500 ms redraw is still due; moving the clock
        // 600 ms passes that moment with the button off the stage.
        button.reset();
        f.clock->advance(600);
        QCOMPARE(f.root->numChildren(), 0);
    }

    // Twelve ticks light 1, 2, … 11, 0, 1 at whole multiples of 83.3 ms from the start.
    void spinnerTickOrder()
    {
        auto spinner = std::make_shared<Spinner>();
        spinner->setTickColor(0x00D10D);
        f.root->addChild(spinner);
        QVERIFY(spinner->isPlaying());
        QCOMPARE(spinner->ticks().size(), size_t(12));
        std::vector<int> order;
        const qint64 start = f.clock->now();
        for (int step = 1; step <= 14; ++step) {
            const auto before = fadeCounts(*spinner);
            // Counted from the start, not from the last tick, so rounding cannot add up: steps
            // fall at 83, 167, 250 ms and the fourteenth at 1167.
            const qint64 due = start + std::llround(step * 1000.0 / 12);
            // Stops 1 ms short of the step, so a tick that lights early is caught too.
            f.clock->advance(due - 1 - f.clock->now());
            QCOMPARE(fadeCounts(*spinner), before);
            f.clock->advance(1);
            const auto after = fadeCounts(*spinner);
            for (int i = 0; i < 12; ++i)
                if (after[size_t(i)] != before[size_t(i)])
                    order.push_back(i);
        }
        QCOMPARE(order, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2}));
        QCOMPARE(spinner->ticks()[1]->lastFadeDuration(), 600);
        spinner->stop();
        const auto stopped = fadeCounts(*spinner);
        // A running spinner would light twelve ticks in this time.
        f.clock->advance(1000);
        QCOMPARE(fadeCounts(*spinner), stopped);
    }

    void spinnerSettings()
    {
        auto spinner = std::make_shared<Spinner>();
        spinner->setSpeed(2000);
        spinner->fadeSpeed = 1;
        f.root->addChild(spinner);
        // 2000 ms over 12 ticks is 166.7 ms a step, so 167 ms lights tick 1 once.
        f.clock->advance(167);
        QCOMPARE(spinner->ticks()[1]->lastFadeDuration(), 1200);

        spinner->setSize(40);
        spinner->setTickWidth(-1);
        // A width of -1 is not used as such: at size 40 the first drawing command carries 4.
        QCOMPARE(spinner->ticks()[0]->graphics().commands().front().a[0], 4.0);
        // Tick 0 points straight up from the centre.
        const QRectF up = spinner->ticks()[0]->graphics().bounds();
        QVERIFY(std::abs(up.center().x() - 20) < 0.01);
        // y grows downwards, so a bottom edge under 20 puts the whole tick above the centre.
        QVERIFY(up.bottom() < 20);

        spinner->setNumTicks(8);
        QCOMPARE(spinner->ticks().size(), size_t(8));
        QVERIFY(spinner->isPlaying());
        // 2000 / 8 = 250: the step follows the new tick count while the spinner keeps playing.
        QCOMPARE(spinner->period(), 250.0);
    }

    void spinnerWithoutAutoPlayWaits()
    {
        auto spinner = std::make_shared<Spinner>();
        // Must be set before addChild(), since joining the stage is what starts a spinner.
        spinner->autoPlay = false;
        f.root->addChild(spinner);
        QVERIFY(!spinner->isPlaying());
        spinner->setSpeed(500);
        QVERIFY(!spinner->isPlaying());
    }
};

// Q_OBJECT sits in a .cpp here, so the moc output has to be included below the class.
QTEST_MAIN(TestControls)
#include "tst_controls.moc"
