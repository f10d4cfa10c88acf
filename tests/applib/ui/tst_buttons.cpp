/*
 * Checks AppButton and BackAppButton from the name to the drawn look. The first tests follow a
 * button's name to its icon keys, with blank icons as the fallback. The next ones send presses,
 * moves and releases through the stage and count the select events. The rest cover the pressed
 * look and its timing, tip labels, rebuilding and the drawn result. A button has to be built to
 * react, so make() sets its properties first, builds it and then puts it on the root view.
 */
#include "UiFixture.h"

#include "applib/application/views/controls/AppButton.h"
#include "applib/application/views/controls/BackAppButton.h"
#include "applib/application/views/controls/IconImage.h"
#include "applib/managers/Configuration.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/TextField.h"
#include "support/ReferenceImages.h"

#include <QDir>
#include <QTemporaryDir>

#include <tuple>

using namespace kestro;

namespace {
// A button that draws a swatch over the base look, as the colour property buttons do.
class SwatchButton : public AppButton {
public:
    using AppButton::AppButton;
    // The base goes first because it draws its look afresh each time; a swatch drawn before it
    // would be lost.
    void showSelectedState(bool pressed = false) override
    {
        AppButton::showSelectedState(pressed);
        graphics().beginFill(0xFF0000, 1);
        graphics().drawRect(10, 10, 20, 20);
        graphics().endFill();
    }
};
} // namespace

// Helpers and tests share one fixture, whose clock matters here: the pressed look and the
// picture's load report both wait for it.
class TestButtons : public QObject {
    Q_OBJECT
    UiFixture f;

    // The default button covers 100 to 225 both ways, so the (162, 162) used by the tests is its
    // middle.
    std::shared_ptr<AppButton> make(const QString &name, bool toggle = false, double size = 125)
    {
        auto button = std::make_shared<AppButton>(f.app.get());
        button->setName(name);
        button->selectable = toggle;
        button->backgroundAlpha = 1;
        button->setPosition(100, 100);
        button->setSize(size, size);
        // Name, toggle mode and size are set before this call, which draws the button from them
        // and arms its input.
        button->buildView();
        f.root->addChild(button);
        return button;
    }
    static int countSelects(AppButton &button, int &selects)
    {
        // The listener keeps a reference to the caller's counter, which has to live as long as the
        // button can still send events.
        button.addEventListener(QLatin1String(DisplayEvent::SELECT), [&selects](Event &) { ++selects; });
        return 0;
    }
    // Compares pictures by the source the image was given, so a test can tell the normal look from
    // the selected one without reading pixels.
    static QString shown(AppButton &button) { return button.image()->source().toString(); }
    static QString asset(const QString &key) { return Assets::Instance().getAsset(key).toString(); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(Fonts::load()); }
    void init() { f.setUp(); }
    void cleanup()
    {
        // The root is static and would still point to a deleted temporary folder in the next test.
        // The path :/ is the root of Qt's built-in resources.
        AppButton::setPackagedRoot(QStringLiteral(":/"));
        f.tearDown();
    }

    void nameResolution_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("normal");
        QTest::addColumn<QString>("selected");
        QTest::newRow("registered") << "Close" << "CloseIcon" << "CloseSelectedIcon";
        // The registry is searched without regard to case, but the key keeps the spelling of the
        // name.
        QTest::newRow("registered, other case") << "cLOSE" << "cLOSEIcon" << "cLOSESelectedIcon";
        // There is a file for the normal icon and none for the selected one. Each key falls back
        // by itself, so the two can come from different places.
        QTest::newRow("packaged file") << "Packaged" << "PackagedIcon" << "BlankSelectedIcon";
        QTest::newRow("nothing") << "Nothing" << "BlankIcon" << "BlankSelectedIcon";
        // The rows from here to the space have a matching file on disk, made by the test. Their
        // blank result shows that the name was refused, not that a file was missing.
        QTest::newRow("path out of the folder") << "../Outside" << "BlankIcon" << "BlankSelectedIcon";
        QTest::newRow("sub-folder") << "sub/Inner" << "BlankIcon" << "BlankSelectedIcon";
        QTest::newRow("space") << "Packaged " << "BlankIcon" << "BlankSelectedIcon";
        QTest::newRow("empty") << "" << "BlankIcon" << "BlankSelectedIcon";
    }
    // Names reach the picture folder only when they are plain words: a name
    // can come from a server's shape document.
    void nameResolution()
    {
        QFETCH(QString, name);
        QFETCH(QString, normal);
        QFETCH(QString, selected);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("images/sub")));
        QImage picture(8, 8, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        // Beside the valid file, these are what the refused names would reach if joined to the
        // folder: images/../OutsideIcon.png, images/sub/InnerIcon.png and a name with a space.
        for (const char *file : {"images/PackagedIcon.png", "OutsideIcon.png", "images/sub/InnerIcon.png",
                                 "images/Packaged Icon.png"})
            QVERIFY(picture.save(dir.filePath(QLatin1String(file))));
        // Set before the button gets its name, because the root decides where an unregistered name
        // is looked for.
        AppButton::setPackagedRoot(dir.path());
        AppButton button(nullptr);
        button.setName(name);
        QCOMPARE(button.iconAssetID(), normal);
        QCOMPARE(button.iconSelectedAssetID(), selected);
        if (normal == QLatin1String("PackagedIcon")) {
            QCOMPARE(asset(normal), dir.filePath(QStringLiteral("images/PackagedIcon.png")));
            // A later button of that name finds it in the registry.
            AppButton::setPackagedRoot(QStringLiteral(":/"));
            AppButton again(nullptr);
            again.setName(name);
            QCOMPARE(again.iconAssetID(), normal);
        }
    }

    void iconKeysFallBack()
    {
        AppButton button(nullptr);
        button.setIconAssetID(QStringLiteral("NoSuchIcon"));
        button.setIconSelectedAssetID(QStringLiteral("NoSuchIcon"));
        QCOMPARE(button.iconAssetID(), QStringLiteral("BlankIcon"));
        QCOMPARE(button.iconSelectedAssetID(), QStringLiteral("BlankSelectedIcon"));
        // A key that matches apart from case is accepted and kept as written.
        button.setIconAssetID(QStringLiteral("addicon"));
        QCOMPARE(button.iconAssetID(), QStringLiteral("addicon"));
    }

    void cancelOnMove_data()
    {
        QTest::addColumn<double>("appWidth");
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("selects");
        // The limit is half the configured button height: 98 / 2 = 49 lets 40 pass and stops 50,
        // and 125 / 2 = 62.5 lets 62 pass and stops 63.
        QTest::newRow("98 high, 40 sideways") << 640.0 << 40.0 << 1;
        QTest::newRow("98 high, 50 sideways") << 640.0 << 50.0 << 0;
        QTest::newRow("125 high, 62 down") << 750.0 << 62.0 << 1;
        QTest::newRow("125 high, 63 down") << 750.0 << 63.0 << 0;
    }
    // A press moved more than half the configured button height no longer
    // selects, even released back on the button.
    void cancelOnMove()
    {
        QFETCH(double, appWidth);
        QFETCH(double, offset);
        QFETCH(int, selects);
        // Changes the configured button height without touching the stage, so the limit follows
        // the configuration and not the button's own size.
        Configuration::Instance().setProperty(QStringLiteral("AppWidth"), appWidth);
        // At 200 units the button reaches from 100 to 300. A move of 63 from its middle stays on
        // it, so a missing select is due to the distance and not to leaving the button.
        auto button = make(QStringLiteral("Add"), false, 200);
        int count = 0;
        countSelects(*button, count);
        const QPointF c(200, 200);
        f.press(c);
        f.move(c + QPointF(appWidth == 640 ? offset : 0, appWidth == 640 ? 0 : offset));
        // Going back to the start must not revive the press: once cancelled, it stays so until the
        // next one.
        f.move(c);
        f.release(c);
        // Leaves time for a delayed select to turn up before the events are counted.
        f.clock->advance(300);
        QCOMPARE(count, selects);
    }

    // One tap, one select event, whichever routes the release takes (the
    // picture's load report arms a release route on the picture too).
    void oneSelectPerTap_data()
    {
        QTest::addColumn<bool>("toggle");
        QTest::addColumn<bool>("waitForPicture");
        QTest::newRow("push") << false << false;
        QTest::newRow("push, picture loaded") << false << true;
        QTest::newRow("toggle") << true << false;
        QTest::newRow("toggle, picture loaded") << true << true;
    }
    void oneSelectPerTap()
    {
        QFETCH(bool, toggle);
        QFETCH(bool, waitForPicture);
        auto button = make(QStringLiteral("Sketch"), toggle);
        int count = 0;
        countSelects(*button, count);
        const QPointF c(162, 162);
        // Three taps show release routes that pile up: a leftover one would make the count run
        // ahead of the number of taps.
        for (int tap = 1; tap <= 3; ++tap) {
            f.press(c);
            if (waitForPicture)
                f.clock->advance(1);
            f.release(c);
            f.clock->advance(300);
            QCOMPARE(count, tap);
            // A toggle flips at each tap, so it is on after the first and third and off after the
            // second.
            if (toggle)
                QCOMPARE(button->selected(), tap % 2 == 1);
        }
    }

    void toggleReleasedOffItsDrawing()
    {
        auto button = make(QStringLiteral("Sketch"), true);
        int count = 0;
        countSelects(*button, count);
        f.press({200, 162});
        // The move is 40 units, under the limit of 62.5, so the press is not cancelled by
        // distance. The release at 240 lies outside the button's 225, which is what prevents the
        // select.
        f.move({240, 162});
        f.release({240, 162});
        f.clock->advance(300);
        QCOMPARE(count, 0);
        QVERIFY(!button->selected());
        // The pressed look has to go as well, or the toggle would look on while selected() is
        // false.
        QCOMPARE(shown(*button), asset(QStringLiteral("SketchIcon")));
    }

    void looks()
    {
        auto push = make(QStringLiteral("Add"));
        f.press({162, 162});
        QCOMPARE(shown(*push), asset(QStringLiteral("AddSelectedIcon")));
        f.release({162, 162});
        // A push button keeps its pressed look for 250 ms after the release: it is still there at
        // 249 and gone one step later.
        f.clock->advance(249);
        QCOMPARE(shown(*push), asset(QStringLiteral("AddSelectedIcon")));
        f.clock->advance(1);
        QCOMPARE(shown(*push), asset(QStringLiteral("AddIcon")));

        // select(true) from code shows the selected look on a push button too.
        push->select(true);
        QCOMPARE(shown(*push), asset(QStringLiteral("AddSelectedIcon")));

        auto blank = make(QStringLiteral("Nothing"));
        QCOMPARE(shown(*blank), asset(QStringLiteral("BlankIcon")));
        blank->select(true);
        QCOMPARE(shown(*blank), asset(QStringLiteral("BlankSelectedIcon")));
    }

    // The base look is drawn afresh under a subclass's drawing, never piled up.
    void subclassDrawingDoesNotPileUp()
    {
        auto button = std::make_shared<SwatchButton>(nullptr);
        button->setSize(125, 125);
        button->buildView();
        // Counted in the unselected state; the last select(false) brings the button back to it, so
        // like is compared with like.
        const size_t once = button->graphics().commands().size();
        for (int i = 0; i < 4; ++i)
            button->select(i % 2 == 0);
        button->select(false);
        QCOMPARE(button->graphics().commands().size(), once);
    }

    void tipLabel()
    {
        auto button = std::make_shared<AppButton>(nullptr);
        button->setName(QStringLiteral("Undo"));
        button->showTips = true;
        button->setSize(125, 125);
        button->buildView();
        QVERIFY(button->tipLabel());
        QCOMPARE(button->tipLabel()->name(), QStringLiteral("helpLabel"));
        // The label is the name in lower case.
        QCOMPARE(button->tipLabel()->text(), QStringLiteral("undo"));
        // The icon is drawn at 0.85 of the side, centred and then raised by an eighth of the side
        // to leave room for the label: 62.5 - 53.125 - 15.625 = -6.25, a little above the button's
        // top.
        QCOMPARE(button->image()->y(), 125 / 2.0 - 0.85 * 125 / 2 - 125 / 8.0);
        button->hideTips();
        QVERIFY(!button->getChildByName(QStringLiteral("helpLabel")));

        // A label longer than a narrow screen's button is drawn smaller to fit it;
        // a short one keeps the configured size.
        const int configured = int(Configuration::Instance().getProperty(QStringLiteral("AppButtonTextSize")).toNumber());
        // Both labels are tried on the same side of 108, so the length of the text alone decides
        // whether the font shrinks.
        for (const auto &[label, side, smaller] : {std::tuple{"line thickness", 108.0, true},
                                                   std::tuple{"undo", 108.0, false}}) {
            auto narrow = std::make_shared<AppButton>(nullptr);
            narrow->setName(QString::fromLatin1(label));
            narrow->showTips = true;
            narrow->setSize(side, side);
            narrow->buildView();
            // The width is checked for the short label as well, which shows that it fits at the
            // configured size.
            QVERIFY(narrow->tipLabel()->textWidth() <= side);
            QCOMPARE(narrow->tipLabel()->defaultTextFormat().size < configured, smaller);
        }
    }

    void disabledTakesEffectAtTheNextBuild()
    {
        auto button = make(QStringLiteral("Add"));
        int count = 0;
        countSelects(*button, count);
        // The flag is read by buildView(). Until then the input armed by the earlier build still
        // works, so the first tap counts and the one after the rebuild does not.
        button->setDisabled(true);
        f.tap({162, 162});
        QCOMPARE(count, 1);
        button->buildView();
        f.tap({162, 162});
        QCOMPARE(count, 1);
    }

    void removedButtonMustBeBuiltAgain()
    {
        auto button = make(QStringLiteral("Add"));
        int count = 0;
        countSelects(*button, count);
        // Leaving the stage disarms the button's input, and being added again does not bring it
        // back.
        f.root->removeChild(button.get());
        f.root->addChild(button);
        f.tap({162, 162});
        QCOMPARE(count, 0);
        // The rebuild arms the input again. The select listener added before the removal is still
        // attached, and one tap gives one event, not two.
        button->buildView();
        f.tap({162, 162});
        QCOMPARE(count, 1);
    }

    // The back button looks pressed from the press to the release; its label
    // turns white on the highlight body, where the theme colour would vanish.
    void backButton()
    {
        auto back = std::make_shared<BackAppButton>(nullptr);
        back->setName(QStringLiteral("Back"));
        back->label = QStringLiteral("Back");
        // No width is given; the button takes 125 by itself. From (10, 10) it then covers the
        // press point (70, 40).
        back->setHeight(61);
        back->setPosition(10, 10);
        back->buildView();
        f.root->addChild(back);
        QCOMPARE(back->componentWidth(), 125.0);
        QVERIFY(!back->image()->visible());
        QCOMPARE(back->labelField()->text(), QStringLiteral("back"));
        QCOMPARE(back->labelField()->defaultTextFormat().color, back->themeColor);
        f.press({70, 40});
        QCOMPARE(back->labelField()->defaultTextFormat().color, 0xFFFFFFu);
        f.release({70, 40});
        QCOMPARE(back->labelField()->defaultTextFormat().color, back->themeColor);
        // The button counts as selected after the release while its label is already back in the
        // theme colour, so selected() does not tell how it looks.
        QVERIFY(back->selected());
        // Goes past the 250 ms at which a push button changes its look, to show that nothing
        // recolours the label later.
        f.clock->advance(300);
        QCOMPARE(back->labelField()->defaultTextFormat().color, back->themeColor);
    }

    void pictures()
    {
        // A header's green behind them, as they stand in the app.
        auto band = std::make_shared<Sprite>();
        band->graphics().beginFill(0x12af31, 1);
        band->graphics().drawRect(0, 0, 300, 125);
        band->graphics().endFill();
        f.root->addChild(band);
        auto push = make(QStringLiteral("Sketch"));
        // make() places the button at (100, 100); it is moved to the corner to stand on the band.
        push->setPosition(0, 0);
        auto back = std::make_shared<BackAppButton>(nullptr);
        back->label = QStringLiteral("Back");
        back->setHeight(61);
        // (125 - 61) / 2 = 32 centres the lower back button on the band's height.
        back->setPosition(150, 32);
        back->buildView();
        f.root->addChild(back);
        auto shot = f.shot(300, 125);
        auto reference = ReferenceImages::load(shot, QStringLiteral(KESTRO_TEST_DATA "/applib/ui/data/backbutton.png"));
        QVERIFY(!reference.isNull());
        // The shot is compared at full size, with up to 59 differing pixels let through for small
        // differences in text and edge drawing.
        QVERIFY(ReferenceImages::differingPixels(shot, reference) < 60);
    }
};

QTEST_MAIN(TestButtons)
#include "tst_buttons.moc"
