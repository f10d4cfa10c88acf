/*
 * Checks how an AppBar lays out its buttons, slides under a drag, handles selection and tips, and
 * swaps itself for a picture. bar() builds a bar on the fixture's root view and slide() drags it
 * through stage pointer events, so input takes the same route as a real touch. At the default
 * width of 750 a button is 125 wide with gaps of 21, a slot of 146, and most expected positions
 * follow from these numbers.
 */
#include "UiFixture.h"

#include "applib/application/views/bars/AppBar.h"
#include "applib/application/views/controls/AppButton.h"
#include "platform/display/Shape.h"
#include "support/ReferenceImages.h"

using namespace kestro;

namespace {
// Opens the bar's protected helpers to the test, as its subclasses use them.
class OpenBar : public AppBar {
public:
    using AppBar::AppBar;
    using AppBar::addDivider;
    using AppBar::applyShadows;
    using AppBar::renderAsComponents;
    using AppBar::renderAsImage;
    using AppBar::updateEllipses;
};
} // namespace

// Runs on UiFixture, which is set up afresh for each test and data row, because bar sizes depend
// on the configured screen width.
class TestAppBar : public QObject {
    Q_OBJECT
    UiFixture f;

    // Built as owners build one: drawn empty, filled, sized, then shown.
    std::shared_ptr<AppBar> bar(int buttons, bool sized = true, bool toggles = false, double width = 0)
    {
        // The width argument replaces the computed one, which lets a test make a bar wider than
        // its buttons need.
        auto b = std::make_shared<AppBar>(f.app.get());
        b->setHeight(AppBar::appBarHeight);
        b->buildView();
        for (int i = 0; i < buttons; ++i) {
            auto button = b->buildButton(QStringLiteral("B%1").arg(i));
            button->selectable = toggles;
        }
        // Read from the configuration so that the computed width also fits a 640 screen, where a
        // button is 98 wide.
        const double side = Configuration::Instance().appButtonHeight();
        if (sized)
            b->setWidth(buttons * side + (buttons + 1) * AppBar::appBarPadding);
        if (width > 0)
            b->setWidth(width);
        // Places the bar under the default start point of slide(), whose y of 1040 falls 40 units
        // below the bar's top.
        b->setY(1000);
        f.root->addChild(b);
        return b;
    }
    // Drags the bar from a point by dx, starting the slide with a small move down.
    void slide(double dx, QPointF from = {400, 1040})
    {
        f.press(from);
        // This move starts the slide without changing x, so the next one shifts the bar by exactly
        // dx before clamping and snapping.
        f.move(from + QPointF(0, 2));
        f.move(from + QPointF(dx, 2));
        f.release(from + QPointF(dx, 2));
    }

private Q_SLOTS:
    // Loaded once before the tests, since the bars draw text.
    void initTestCase() { QVERIFY(Fonts::load()); }
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void slots_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<QList<double>>("xs");
        QTest::newRow("750") << 750.0 << QList<double>{21, 167, 313, 459, 605, 751};
        // At 640 a button is 98 wide and a gap 25, so the slots are 123 apart: 25, 148 and so on
        // up to 25 + 5 * 123 = 640.
        QTest::newRow("640") << 640.0 << QList<double>{25, 148, 271, 394, 517, 640};
    }
    // Qt defines slots as a macro unless QT_NO_KEYWORDS is set, so a method of this name needs
    // that setting.
    void slots()
    {
        QFETCH(double, width);
        QFETCH(QList<double>, xs);
        // init() has already set up a 750 screen; it is taken down before the row's own width is
        // applied.
        f.tearDown();
        f.setUp(width, 1136);
        auto b = bar(6);
        QCOMPARE(AppBar::appWidth, unsigned(width));
        for (int i = 0; i < 6; ++i)
            QCOMPARE(b->buttonGroup()[size_t(i)]->x(), xs[i]);
        // Buttons are taller than the 94 units of the bar, so they start about 13.4 units above
        // its top edge.
        QCOMPARE(b->buttonGroup()[0]->y(), -94 / 7.0);
    }

    // Six buttons in 897 units slide between -147 and 0, clamped at both ends.
    void slideAndClamp()
    {
        auto b = bar(6);
        // 6 * 125 + 7 * 21 = 897, which leaves 750 - 897 = -147 as the furthest position to the
        // left.
        QCOMPARE(b->componentWidth(), 897.0);
        QVERIFY(b->isArmed());
        QVERIFY(b->rightEllipses()->visible());
        slide(-400);
        // The left end is kept at -147 even though the nearest slot is at -146; otherwise the last
        // unit of the bar would stay out of view.
        QCOMPARE(b->x(), -147.0);
        QVERIFY(b->isArmed());
        QVERIFY(b->leftEllipses()->visible());
        slide(-100);
        QCOMPARE(b->x(), -147.0);
        slide(300);
        QCOMPARE(b->x(), 0.0);
    }

    void snap_data()
    {
        QTest::addColumn<double>("release");
        QTest::addColumn<double>("snapped");
        // With slots 146 apart, the bar goes on to the next one once it is dragged about a third
        // of a slot past the last: 146 / 3 is 48.7, so -48 falls back to 0 and -50 goes on to
        // -146. Past the first slot the same limit lies at -194.7.
        QTest::newRow("-48") << -48.0 << 0.0;
        QTest::newRow("-50") << -50.0 << -146.0;
        QTest::newRow("-194") << -194.0 << -146.0;
        QTest::newRow("-196") << -196.0 << -292.0;
    }
    void snap()
    {
        QFETCH(double, release);
        QFETCH(double, snapped);
        // Ten buttons make the bar 1481 wide, so it can slide to -731 and the clamp does not touch
        // these rows.
        auto b = bar(10);
        slide(release);
        QCOMPARE(b->x(), snapped);
    }

    // A move of 2 units straight down starts the slide, which deselects every
    // button and hides the sub-bars.
    void slideClearsSelectionAndSubBars()
    {
        auto b = bar(6, true, true);
        auto sub = std::make_shared<AppBar>(f.app.get());
        sub->setIsSubBar(true);
        sub->setWidth(750);
        f.root->addChild(sub);
        sub->buildView();
        b->barGroup().push_back(sub);
        b->selectButton(QStringLiteral("B2"));
        QVERIFY(b->buttonGroup()[2]->selected());
        // The press lands on B2 itself, which spans 313 to 438. The release after a slide must
        // therefore not select it again.
        f.press({400, 1040});
        f.move({400, 1042});
        f.release({400, 1042});
        QVERIFY(!sub->visible());
        for (const auto &button : b->buttonGroup())
            QVERIFY(!button->selected());
    }

    void aMoveOverASubBarDoesNotSlide()
    {
        auto b = bar(6);
        auto sub = std::make_shared<AppBar>(f.app.get());
        sub->setIsSubBar(true);
        sub->setWidth(300);
        // In a bar at y 1000 this puts the top of the sub-bar at 812, so the moves at y 900 fall
        // on it.
        sub->setY(-188);
        b->addChild(sub);
        sub->buildView();
        f.press({100, 900});
        f.move({60, 900});
        f.move({20, 900});
        QCOMPARE(b->x(), 0.0);
        // Off the sub-bar the slide can still begin.
        f.move({500, 1040});
        f.move({400, 1040});
        f.release({400, 1040});
        QCOMPARE(b->x(), -146.0);
    }

    void fiveButtonsOrFewerNeverSlide()
    {
        // At 1000 units the bar is wider than its parent and so is armed when shown. The first
        // attempt to slide finds too few buttons, leaves x at 0 and disarms it.
        auto b = bar(5, false, false, 1000);
        QVERIFY(b->isArmed());
        slide(-300);
        QCOMPARE(b->x(), 0.0);
        QVERIFY(!b->isArmed());
        slide(-300);
        QCOMPARE(b->x(), 0.0);
    }

    void notWiderThanItsParentIsNeverArmed()
    {
        // 3 * 125 + 4 * 21 = 459, well inside the 750 of the root view.
        auto b = bar(3);
        QVERIFY(!b->isArmed());
    }

    void selection()
    {
        auto b = bar(4, true, true);
        auto sub = std::make_shared<AppBar>(f.app.get());
        sub->setIsSubBar(true);
        // Being in barGroup() is enough for the bar to hide it; this sub-bar is not built or put
        // on the stage.
        b->barGroup().push_back(sub);
        // Makes the last button a push button among toggles, which the third tap needs.
        b->buttonGroup()[3]->selectable = false;
        // Local (62, 62) is about the middle of a 125 unit button. The point is turned into stage
        // coordinates because taps enter through the stage.
        const QPointF first = b->buttonGroup()[0]->localToGlobal({62, 62});
        f.tap(first);
        QVERIFY(b->buttonGroup()[0]->selected());
        // Tapping the selected toggle: it flips off and the bar selects it again.
        f.tap(first);
        QVERIFY(b->buttonGroup()[0]->selected());
        // A push button clears the selection and hides the sub-bars.
        f.tap(b->buttonGroup()[3]->localToGlobal({62, 62}));
        for (const auto &button : b->buttonGroup())
            QVERIFY(!button->selected());
        QVERIFY(!sub->visible());
        b->selectButton(QStringLiteral("B1"));
        QVERIFY(b->buttonGroup()[1]->selected());
        QCOMPARE(b->findButtonByName(QStringLiteral("B1")), b->buttonGroup()[1].get());
        QVERIFY(!b->findButtonByName(QStringLiteral("B9")));
        // An empty name matches no button, so this is the way to clear the selection from code.
        b->selectButton(QString());
        for (const auto &button : b->buttonGroup())
            QVERIFY(!button->selected());
    }

    void delayedTipsGoAtTheFirstSelect_data()
    {
        QTest::addColumn<bool>("delay");
        QTest::newRow("delayed") << true;
        QTest::newRow("not delayed") << false;
    }
    void delayedTipsGoAtTheFirstSelect()
    {
        QFETCH(bool, delay);
        auto b = std::make_shared<AppBar>(f.app.get());
        b->setHeight(94);
        // Tips are switched off and may still be delayed: with the delay the labels are there at
        // first and go at the first select. Both settings are made before the buttons, which get
        // their labels while being built.
        b->setShowTips(false);
        b->setDelayTips(delay);
        for (int i = 0; i < 3; ++i)
            b->buildButton(QStringLiteral("B%1").arg(i));
        f.root->addChild(b);
        for (const auto &button : b->buttonGroup())
            QCOMPARE(bool(button->tipLabel()), delay);
        f.tap(b->buttonGroup()[1]->localToGlobal({62, 62}));
        for (const auto &button : b->buttonGroup())
            QVERIFY(!button->getChildByName(QStringLiteral("helpLabel")));
    }

    // Dividers sit in the gap after the last button and hide beside a shown
    // mark; the shadow strips stay when the bar swaps itself for its picture.
    void dividersShadowsAndPicture()
    {
        auto b = std::make_shared<OpenBar>(f.app.get());
        b->setHeight(94);
        b->buildView();
        std::vector<std::shared_ptr<Shape>> dividers;
        for (int i = 0; i < 6; ++i) {
            b->buildButton(QStringLiteral("B%1").arg(i));
            dividers.push_back(b->addDivider());
        }
        // The first button ends at 21 + 125 = 146 and the gap is 21 wide, so its middle is 156.5,
        // cut to the whole unit 156.
        QCOMPARE(dividers[0]->x(), std::trunc(125 + 21 + 10.5));
        QVERIFY(dividers[0]->name().startsWith(QLatin1String("divider")));
        QCOMPARE(dividers[0]->graphics().bounds().top(), 23.0 - 3);
        b->setWidth(6 * 125 + 7 * 21);
        f.root->addChild(b);
        // The fifth divider, at 740, lies beside the right mark at 741.5.
        QVERIFY(b->rightEllipses()->visible());
        QVERIFY(!dividers[4]->visible());
        QVERIFY(dividers[3]->visible());

        b->applyShadows();
        auto *top = b->getChildByName(QStringLiteral("topShadow"));
        auto *bottom = b->getChildByName(QStringLiteral("bottomShadow"));
        QVERIFY(top && bottom);
        QCOMPARE(top->y(), -11.0);
        QCOMPARE(bottom->y(), 94.0);
        // The strip lies above the bar's top edge, where it would otherwise take pointer input
        // meant for what is under it.
        QVERIFY(!top->mouseEnabled());

        b->renderAsImage();
        QVERIFY(b->getChildByName(QStringLiteral("BarBitmap")));
        QVERIFY(!b->buttonGroup()[0]->visible());
        QVERIFY(top->visible());
        // A second call must not stack another picture on the first, which the count below checks.
        b->renderAsImage();
        int pictures = 0;
        for (const auto &child : b->children())
            pictures += child->name() == QLatin1String("BarBitmap");
        QCOMPARE(pictures, 1);
        b->renderAsComponents();
        QVERIFY(!b->getChildByName(QStringLiteral("BarBitmap")));
        QVERIFY(b->buttonGroup()[0]->visible());
    }

    void picture()
    {
        // The band goes in first so that it lies behind the bar. Its 160 units take in the
        // buttons, which reach from about 27 to 152 with the bar at y 40.
        auto band = std::make_shared<Sprite>();
        band->graphics().beginFill(0x333333, 1);
        band->graphics().drawRect(0, 0, 750, 160);
        band->graphics().endFill();
        f.root->addChild(band);
        auto b = std::make_shared<AppBar>(f.app.get());
        b->setHeight(94);
        b->setY(40);
        b->buildView();
        for (const char *name : {"Sketch", "Line", "Arrow", "Text", "Camera", "Undo"})
            b->buildButton(QLatin1String(name));
        b->buttonGroup()[0]->select(true);
        b->setWidth(6 * 125 + 7 * 21);
        f.root->addChild(b);
        // Halving the shot with smoothing evens out small differences in edge drawing before the
        // pixels are compared; up to 59 may still differ.
        const QImage shot = f.shot(750, 160).scaled(375, 80, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage reference = ReferenceImages::load(shot, QStringLiteral(KESTRO_TEST_DATA "/applib/ui/data/appbar.png"));
        QVERIFY(!reference.isNull());
        QVERIFY(ReferenceImages::differingPixels(shot, reference) < 60);
    }
};

QTEST_MAIN(TestAppBar)
#include "tst_appbar.moc"
