/*
 * Drives an AppHSlider inside a UiFixture scene and checks how its value, thumb and track
 * highlight stay in step. Geometry and snapping are tested from tables of rows, dragging and
 * tapping through simulated pointer input, and the final look against a stored picture. The
 * pointer tests rely on the fixed placement made by the slider() helper, since their scene
 * coordinates are worked out from it.
 */
#include "UiFixture.h"

#include "applib/application/views/controls/AppHSlider.h"
#include "applib/application/views/skins/AppHSliderSkin.h"
#include "applib/application/views/skins/AppHSliderThumbSkin.h"
#include "applib/application/views/skins/AppHSliderTrackSkin.h"
#include "support/ReferenceImages.h"

using namespace kestro;

// QtTest runs the private slots as tests and feeds each one that has a matching _data slot once
// per row. The fixture is a member shared by all of them, so init() and cleanup() wrap every test
// function and every row.
class TestSlider : public QObject {
    Q_OBJECT
    UiFixture f;

    // 400 x 40 at (100, 200): the thumb is 40 wide, so the range is 360.
    std::shared_ptr<AppHSlider> slider(double minimum = 0, double maximum = 10, double value = 0, double step = 1)
    {
        // Limits and step go in before the value, because setValue() snaps and clamps to them.
        auto s = std::make_shared<AppHSlider>();
        s->setMinimum(minimum);
        s->setMaximum(maximum);
        s->setStepSize(step);
        s->setValue(value);
        s->setSize(400, 40);
        s->setPosition(100, 200);
        s->setStyle(QStringLiteral("themeColor"), 0x12AF31);
        s->setStyle(QStringLiteral("accentColor"), 0x12AF31);
        s->setShowTrackHighlight(true);
        s->showDataTip = false;
        f.root->addChild(s);
        return s;
    }
    // The highlight starts at the slider's left edge, so its width can be compared directly with
    // the local x of the thumb's centre.
    static double segment(const AppHSlider &s) { return s.trackHighLight()->componentWidth(); }

private Q_SLOTS:
    // Runs once before everything else; if the fonts fail to load, QtTest skips the remaining
    // tests.
    void initTestCase() { QVERIFY(Fonts::load()); }
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    // The segment reaches the thumb's centre, rounded to a whole unit.
    void segmentWidth_data()
    {
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("width");
        // Expected width is 20 + 360 x (value - minimum) / (maximum - minimum), rounded. At the
        // minimum only half the 40-wide thumb is left.
        QTest::newRow("at the minimum") << 0.0 << 10.0 << 1.0 << 0.0 << 20.0;
        QTest::newRow("half way") << 0.0 << 10.0 << 1.0 << 5.0 << 200.0;
        QTest::newRow("at the maximum") << 0.0 << 10.0 << 1.0 << 10.0 << 380.0;
        QTest::newRow("a third") << 0.0 << 3.0 << 1.0 << 1.0 << 140.0;
        // 360 / 7 = 51.43, plus 20 gives 71.43, which rounds to 71.
        QTest::newRow("a seventh, rounded") << 0.0 << 7.0 << 1.0 << 1.0 << 71.0;
        QTest::newRow("opacity steps") << 0.0 << 1.0 << 0.05 << 0.35 << 146.0;
        // An empty range would divide by zero, so the thumb has to rest at the start.
        QTest::newRow("minimum = maximum") << 5.0 << 5.0 << 1.0 << 5.0 << 20.0;
        QTest::newRow("negative range") << -50.0 << 50.0 << 1.0 << 0.0 << 200.0;
    }
    void segmentWidth()
    {
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(double, step);
        QFETCH(double, value);
        QFETCH(double, width);
        auto s = slider(minimum, maximum, value, step);
        QCOMPARE(segment(*s), width);
        // Half the thumb's width turns its left edge into its centre. The thumb may sit on a
        // fraction, so it is rounded before it is compared.
        QCOMPARE(std::round(s->skin()->thumb()->x() + 20), width);
    }

    void valuesSnapToStepsAndStayInRange_data()
    {
        QTest::addColumn<double>("maximum");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("given");
        QTest::addColumn<double>("kept");
        QTest::newRow("rounds up") << 10.0 << 1.0 << 3.6 << 4.0;
        QTest::newRow("rounds down") << 10.0 << 1.0 << 3.4 << 3.0;
        QTest::newRow("below") << 10.0 << 1.0 << -5.0 << 0.0;
        QTest::newRow("above") << 10.0 << 1.0 << 99.0 << 10.0;
        // 0.333 / 0.05 = 6.66, so the nearest step is 7 x 0.05 = 0.35.
        QTest::newRow("fine steps") << 1.0 << 0.05 << 0.333 << 0.35;
        QTest::newRow("fine steps exact") << 1.0 << 0.05 << 0.7 << 0.7;
        // NaN compares false with every limit, so an ordinary clamp can let it through; the
        // minimum is expected instead.
        QTest::newRow("not a number") << 10.0 << 1.0 << qQNaN() << 0.0;
    }
    void valuesSnapToStepsAndStayInRange()
    {
        QFETCH(double, maximum);
        QFETCH(double, step);
        QFETCH(double, given);
        QFETCH(double, kept);
        auto s = slider(0, maximum, 0, step);
        int changes = 0;
        s->addEventListener(AppHSlider::CHANGE, [&](Event &) { ++changes; });
        s->setValue(given);
        QCOMPARE(s->value(), kept);
        QCOMPARE(s->pendingValue(), kept);
        // Setting the value from code is silent, even when it is snapped or clamped; CHANGE is
        // expected from pointer input only.
        QCOMPARE(changes, 0);
    }

    // The segment follows the thumb during the drag, one change a step, and the drag's end is told.
    void draggingResizesTheSegment()
    {
        auto s = slider();
        QStringList events;
        // The listener takes a raw pointer, as a shared_ptr stored inside the slider's own
        // listener would keep the slider alive. The type is copied because the loop's list is gone
        // when events arrive.
        for (const QString &type : {AppHSlider::CHANGE_START, AppHSlider::CHANGE, AppHSlider::CHANGE_END})
            s->addEventListener(type, [&events, type, raw = s.get()](Event &) {
                events << type + QLatin1Char(':') + Value(raw->value()).toString();
            });
        f.press({120, 220}); // the thumb's centre
        QVERIFY(s->isDragging());
        // The pointer moved 180 from the thumb's centre, and 180 / 360 x 10 = 5.
        f.move({300, 222});
        QCOMPARE(s->pendingValue(), 5.0);
        QCOMPARE(segment(*s), 200.0);
        f.move({310, 222}); // still 5 after rounding: no change
        f.move({700, 222}); // past the end
        QCOMPARE(s->pendingValue(), 10.0);
        QCOMPARE(segment(*s), 380.0);
        f.release({700, 222});
        QVERIFY(!s->isDragging());
        // Comparing the whole list checks order as well as count: a repeated change:5 from the
        // move to 310 would fail here.
        QCOMPARE(events, (QStringList{QStringLiteral("changeStart:0"), QStringLiteral("change:5"),
                                      QStringLiteral("change:10"), QStringLiteral("changeEnd:10")}));
    }

    // A press on the segment moves the value as a press on the track does.
    void segmentPressIsATrackPress()
    {
        // With value 8 the thumb covers local 288 to 328 and the highlight ends at 308, so a tap
        // at local 100 lands on the highlight and clear of the thumb.
        auto onSegment = slider(0, 10, 8);
        int changes = 0;
        onSegment->addEventListener(AppHSlider::CHANGE, [&](Event &) { ++changes; });
        f.tap({100 + 100, 220}); // local 100: (100 - 20) / 360 x 10 = 2.2
        QCOMPARE(onSegment->value(), 2.0);
        // 20 + 360 x 2 / 10 = 92, which leaves local 300 on the bare track for the next tap.
        QCOMPARE(segment(*onSegment), 92.0);
        QCOMPARE(changes, 1);
        f.tap({100 + 300, 220}); // on the bare track: (300 - 20) / 360 x 10 = 7.8
        QCOMPARE(onSegment->value(), 8.0);
        QCOMPARE(changes, 2);
        onSegment->setEnabled(false);
        // The same tap gave 2 while the slider was enabled, so an unchanged 8 shows the press was
        // ignored.
        f.tap({100 + 100, 220});
        QCOMPARE(onSegment->value(), 8.0);
    }

    void highlightVisibilityAndColour()
    {
        auto s = slider(0, 10, 5);
        QVERIFY(s->trackHighLight()->visible());
        s->setShowTrackHighlight(false);
        QVERIFY(!s->trackHighLight()->visible());
        s->setShowTrackHighlight(true);
        QVERIFY(s->trackHighLight()->visible());
        // The owners give the colour as styles only; the unset field's 0 must not paint it black.
        s->setStyle(QStringLiteral("themeColor"), 0xB0B0B0);
        s->setStyle(QStringLiteral("accentColor"), 0xB0B0B0);
        QCOMPARE(s->trackHighLight()->fillColor(), 0xB0B0B0u);
        s->styleChanged(QString());
        QCOMPARE(s->trackHighLight()->fillColor(), 0xB0B0B0u);
        s->setAccentColor(0x336699);
        QCOMPARE(s->trackHighLight()->fillColor(), 0x336699u);
        // A colour set through setAccentColor() outranks the style, even when the style is set
        // later.
        s->setStyle(QStringLiteral("accentColor"), 0xB0B0B0);
        QCOMPARE(s->trackHighLight()->fillColor(), 0x336699u);
    }

    void sliderPicture()
    {
        f.root->graphics().beginFill(0x1A1A1A, 1);
        f.root->graphics().drawRect(0, 0, 750, 400);
        f.root->graphics().endFill();
        auto s = slider(0, 1, 0.65, 0.05);
        s->setSize(550, 60);
        s->setPosition(100, 170);
        const QImage full = f.shot(750, 400);
        // The full-size picture is written before the comparison, so it is available even when the
        // comparison fails.
        if (const QByteArray folder = qgetenv("KESTRO_WRITE_SCREENSHOTS"); !folder.isEmpty()) {
            QVERIFY(QDir().mkpath(QString::fromLocal8Bit(folder)));
            QVERIFY(full.save(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("slider.png"))));
        }
        // Compared at half size, where fewer than 40 of the 75,000 pixels may differ.
        const QImage shot = full.scaled(375, 200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage reference = ReferenceImages::load(shot, QStringLiteral(KESTRO_TEST_DATA "/applib/ui/data/slider.png"));
        QVERIFY(!reference.isNull());
        QVERIFY(ReferenceImages::differingPixels(shot, reference) < 40);
    }
};

// The test class is defined in this source file, so the generated moc code has to be included
// after it.
QTEST_MAIN(TestSlider)
#include "tst_slider.moc"
