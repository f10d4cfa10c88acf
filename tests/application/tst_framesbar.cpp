/*
 * Drives a frame navigation bar with synthetic taps, presses and slides on a canvas fixture and
 * checks the story, editor, player and stored settings behind it. The usual path is to open a
 * screen with a chosen number of frames, act at a control's global position, advance the fixture's
 * clock, then compare the bar with the editor. Time moves by explicit clock steps, so thresholds
 * such as 649 and 650 ms can be told apart exactly. Frame numbers of the editor start at 0, while
 * slider values start at 1, so frame 1 goes with slider value 2.
 */
#include "FramesBarScreen.h"
#include "drawinglib/views/CanvasFixture.h"

#include "application/views/bars/FramesAppBar.h"
#include "applib/application/views/controls/ActionButton.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/application/views/controls/AppHSlider.h"
#include "applib/application/views/controls/IconImage.h"
#include "applib/managers/Assets.h"
#include "drawinglib/application/views/forms/SelectView.h"
#include "drawinglib/application/views/forms/SliderView.h"
#include "drawinglib/commands/PropertyCommand.h"
#include "platform/display/TextField.h"

using namespace kestro;

namespace {

// The asset IDs a button uses in its normal and its selected state. A disabled look shows as the
// same disabled icon in both.
struct Looks {
    QString normal;
    QString selected;
};
// Reads both IDs from the button whatever its present state, so a test can check the look for the
// selected state without selecting the button.
Looks looksOf(const AppButton *button)
{
    return {button->iconAssetID(), button->iconSelectedAssetID()};
}

} // namespace

// Qt Test runs init and cleanup around each data row, so a row starts on its own fixture. The
// tests call open themselves, because some must write a setting first and the number of frames
// differs between rows.
class TestFramesBar : public QObject {
    Q_OBJECT

    CanvasFixture c;
    // Shared with the screen that shows it. This second owner keeps the object alive after it is
    // removed from its parent, which lets the disposal tests still question it.
    std::shared_ptr<FramesAppBar> bar;

    // Opens the screen, lets it settle on the fixture's clock, then takes the bar from it. A test
    // calls this before it uses any helper that reads bar or c.view.
    void open(int frames)
    {
        c.open<FramesBarScreen>(frames);
        c.f.clock->advance(c.SETTLE_MS);
        auto screen = std::dynamic_pointer_cast<FramesBarScreen>(c.view);
        QVERIFY(screen && screen->bar());
        bar = screen->bar();
    }
    // Half the width and height in the component's own coordinates, turned into the screen
    // coordinates the input calls take. The position is worked out anew at each call, so it
    // follows a component that has moved.
    QPointF centreOf(const UIComponent *o) const
    {
        return o->localToGlobal(QPointF(o->componentWidth() / 2, o->componentHeight() / 2));
    }
    void tapOn(const UIComponent *o) { c.f.tap(centreOf(o)); }
    // Presses and lets time pass without releasing; the caller has to release to end the gesture.
    // This is what lets a test look at the state while the finger is still down.
    void hold(const UIComponent *o, int ms)
    {
        c.f.press(centreOf(o));
        c.f.clock->advance(ms);
    }
    // A tap on the slider's track where the thumb's centre stands for the value.
    void slideTo(const AppHSlider &s, double value)
    {
        // The thumb is as wide as the slider is high, so its centre travels only the width less
        // one height. In the bar with three frames that is 306.5 - 70.5 = 236; value 2 lies
        // halfway, at 35.25 + 118 = 153.25, the middle of the slider.
        const double range = s.componentWidth() - s.componentHeight();
        const double span = s.maximum() - s.minimum();
        // With one frame, minimum and maximum are both 1 and the span is 0. The guard avoids
        // dividing by it and puts the tap at the left end of the travel.
        const double at = span > 0 ? (value - s.minimum()) / span * range : 0;
        c.f.tap(s.localToGlobal({s.componentHeight() / 2 + at, s.componentHeight() / 2}));
    }
    // Finds an open pop-up by its type among the direct children of the view and gives the first
    // match, or null when there is none. The tests use the null result as proof that a chooser has
    // not opened or has gone again.
    template <typename Chooser>
    std::shared_ptr<Chooser> chooser() const
    {
        for (const auto &child : c.view->children())
            if (auto found = std::dynamic_pointer_cast<Chooser>(child))
                return found;
        return nullptr;
    }
    bool playing() const { return c.player->isPlaying(); }
    // A point of the page that no component covers.
    static constexpr QPointF emptyPage{150, 800};
    // Zero-based, unlike the slider's value and a frame's position, which both start at 1.
    int frame() const { return c.editor->frameNumber(); }
    int count() const { return c.story->numFrames(); }
    // Returns the stored value with its type, since some tests check whether a setting was written
    // as text or as a flag and not only what it reads as.
    Value setting(const char *name) const { return Configuration::Instance().getProperty(QLatin1String(name)); }

private Q_SLOTS:
    void init() { c.setUp(); }
    void cleanup()
    {
        // The test's own reference goes before the fixture is torn down, so that it does not keep
        // the bar alive beyond the canvas it belongs to.
        bar.reset();
        c.tearDown();
    }

    // The controls left to right over the black bar, none with a label.
    void places()
    {
        open(3);
        // The bar is 94 high and sits at the bottom of a page 1314 high, so its top is at 1220.
        QCOMPARE(bar->y(), 1314.0 - 94);
        QCOMPARE(bar->componentWidth(), 750.0);
        struct Box {
            const UIComponent *control;
            double x, y, w, h;
        };
        // Play is larger than the bar: 94 + 23.5 + 20 = 137.5 on a side, starting 23.5 above the
        // bar's top. The slider therefore starts at 94 + 137.5 = 231.5 and fills the 306.5 left
        // before Remove at 538; Add follows at 634 and ends at the right edge, 750.
        const double playSide = 94 + 94 / 4.0 + 20;
        const Box boxes[] = {{bar->lockButton(), 0, 0, 94, 94},
                             {bar->playButton(), 94, -94 / 4.0, playSide, playSide},
                             {bar->framesSlider(), 94 + playSide, 94 / 8.0, 750 - 116 - 96 - (94 + playSide), 94 * 0.75},
                             {bar->removeFrameButton(), 750 - 116 - 96, -1, 96, 96},
                             {bar->addFrameButton(), 750 - 116, -11, 116, 116}};
        for (const Box &b : boxes) {
            // The coordinates in the table are relative to the bar, so they mean what they say
            // only while the bar is the direct parent.
            QVERIFY(b.control->parent() == bar.get());
            QCOMPARE(QRectF(b.control->x(), b.control->y(), b.control->componentWidth(), b.control->componentHeight()),
                     QRectF(b.x, b.y, b.w, b.h));
        }
        for (const AppButton *button :
             {bar->lockButton(), bar->playButton(), bar->removeFrameButton(), bar->addFrameButton()})
            QVERIFY(!button->tipLabel());
        // Link and Play keep a selected state; Remove and Add only act, so a tap must not leave
        // them selected.
        QVERIFY(bar->lockButton()->selectable && bar->playButton()->selectable);
        QVERIFY(!bar->removeFrameButton()->selectable && !bar->addFrameButton()->selectable);
        QVERIFY(bar->buttonGroup().empty());
        // Solid black where no control lies (under the slider's left end).
        const QImage shot = c.f.shot(750, 1314);
        // The pixel is at x 234, just right of Play, which ends at 231.5, and 90 below the bar's
        // top. The slider ends at 11.75 + 70.5 = 82.25, so nothing but the bar's background is
        // drawn there.
        QCOMPARE(QColor(shot.pixel(int(94 + playSide + 3), 1314 - 4)), QColor(Qt::black));
    }

    void buttonStates_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<bool>("play");
        QTest::addColumn<QStringList>("icons"); // Play, Link, remove, add: normal then selected
        // Whether Link is selected, which is separate from its icon: in the rows for one frame and
        // for playing it is selected although both of its looks are the disabled icon.
        QTest::addColumn<bool>("linkShown");
        QTest::newRow("one frame") << 1 << true << false
                                   << QStringList{"PlayDisabledIcon", "PlayDisabledIcon", "LinkDisabledIcon",
                                                  "LinkDisabledIcon", "CancelDisabledIcon", "CancelDisabledIcon",
                                                  "NewIcon", "AddSelectedIcon"}
                                   << true;
        QTest::newRow("several, linked") << 3 << true << false
                                         << QStringList{"PlayIcon", "PlaySelectedIcon", "LinkIcon", "LinkSelectedIcon",
                                                        "CancelIcon", "CancelSelectedIcon", "NewIcon", "AddSelectedIcon"}
                                         << true;
        QTest::newRow("several, unlinked") << 3 << false << false
                                           << QStringList{"PlayIcon", "PlaySelectedIcon", "LinkIcon",
                                                          "LinkSelectedIcon", "CancelIcon", "CancelSelectedIcon",
                                                          "NewIcon", "AddSelectedIcon"}
                                           << false;
        // During playback the button that stops it keeps its enabled look, while Link, Remove and
        // Add take the disabled one. Add differs from the row with one frame, where it stays
        // enabled.
        QTest::newRow("playing") << 3 << true << true
                                 << QStringList{"PlayIcon", "PlaySelectedIcon", "LinkDisabledIcon", "LinkDisabledIcon",
                                                "CancelDisabledIcon", "CancelDisabledIcon", "AddDisabledIcon",
                                                "AddDisabledIcon"}
                                 << true;
    }
    void buttonStates()
    {
        QFETCH(int, frames);
        QFETCH(bool, linked);
        QFETCH(bool, play);
        QFETCH(QStringList, icons);
        QFETCH(bool, linkShown);
        // Written before open, so the bar comes up with the setting already in place. The texts
        // "yes" and "0" also check that the setting is read as a flag and not compared with one
        // fixed word.
        Configuration::Instance().setProperty(QStringLiteral("Link"), linked ? "yes" : "0");
        open(frames);
        if (play) {
            tapOn(bar->playButton());
            QVERIFY(playing());
            QVERIFY(bar->playButton()->selected());
        }
        QStringList shown;
        for (const AppButton *button :
             {bar->playButton(), bar->lockButton(), bar->removeFrameButton(), bar->addFrameButton()}) {
            const Looks looks = looksOf(button);
            shown << looks.normal << looks.selected;
        }
        // Compared as one list, so the order of the buttons in the loop has to match the order of
        // the icons in the data rows: Play, Link, Remove, Add.
        QCOMPARE(shown, icons);
        QCOMPARE(bar->lockButton()->selected(), linkShown);
        // The picture on screen is the one of the button's look.
        const AppButton *p = bar->playButton();
        QVERIFY(p->image()->source().strictEquals(
            Assets::Instance().getAsset(p->selected() ? p->iconSelectedAssetID() : p->iconAssetID())));
    }

    // A press on Play held for half the pop-up delay opens the speed chooser;
    // its release starts nothing, the next tap plays. A shorter hold is a tap.
    void playHold_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("startPlaying");
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("playsAfterRelease");
        // This row and the next stand on either side of the limit. At 649 ms no chooser opens and
        // the release counts as a tap, which plays; at 650 ms the chooser opens and the release
        // starts nothing.
        QTest::newRow("649 ms") << 3 << false << 649 << false << true;
        QTest::newRow("650 ms") << 3 << false << 650 << true << false;
        QTest::newRow("one frame") << 1 << false << 2000 << false << false;
        // A long hold opens no chooser during playback, but its release still counts as a tap on
        // Play and so stops the player.
        QTest::newRow("while playing") << 3 << true << 2000 << false << false;
    }
    void playHold()
    {
        QFETCH(int, frames);
        QFETCH(bool, startPlaying);
        QFETCH(int, heldMs);
        QFETCH(bool, opens);
        QFETCH(bool, playsAfterRelease);
        open(frames);
        if (startPlaying) {
            tapOn(bar->playButton());
            // The watch for the stopping tap is armed only after the starting tap is over, so one
            // millisecond has to pass before the next press can count as the tap that stops
            // playback.
            c.f.clock->advance(1);
            QVERIFY(playing());
        }
        // Stops one millisecond short of the held time to show that the chooser is not open yet.
        // For 650 ms this checks at 649, and the single step below then reaches the limit.
        hold(bar->playButton(), heldMs - 1);
        QVERIFY(!chooser<SliderView>());
        c.f.clock->advance(1);
        QCOMPARE(bool(chooser<SliderView>()), opens);
        QCOMPARE(bar->isSelecting(), opens);
        c.f.release(centreOf(bar->playButton()));
        // The release ends both the pending hold and the selecting state, even when the chooser
        // stays open, so the next tap on Play is an ordinary one.
        QVERIFY(!bar->isHoldPending());
        QVERIFY(!bar->isSelecting());
        QCOMPARE(playing(), playsAfterRelease);
        QCOMPARE(bar->playButton()->selected(), playsAfterRelease);
        if (opens) {
            auto speed = chooser<SliderView>();
            QCOMPARE(speed->valueLabel()->text(), QStringLiteral("fast"));
            QCOMPARE(speed->sliderValueId().toString(), QStringLiteral("70"));
            // Still open after the release; the next tap on Play, once it is closed, plays.
            c.f.clock->advance(100);
            QVERIFY(chooser<SliderView>());
            // A point outside the chooser; a tap there closes it without taking over a value. The
            // 200 ms after it give the chooser time to go before the test looks for it again.
            c.f.tap({375, 200});
            c.f.clock->advance(200);
            QVERIFY(!chooser<SliderView>());
            tapOn(bar->playButton());
            QVERIFY(playing());
        }
    }

    void playSpeed_data()
    {
        QTest::addColumn<bool>("update");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("stepMs");
        // The stored text is also the time per frame in milliseconds: with "900" the editor is
        // still on frame 0 after 899 ms and on frame 1 after 900. Closing without Update keeps
        // "70", although the slider had been moved.
        QTest::newRow("Update on super slow") << true << "900" << 900;
        QTest::newRow("closed on super slow") << false << "70" << 70;
    }
    void playSpeed()
    {
        QFETCH(bool, update);
        QFETCH(QString, stored);
        QFETCH(int, stepMs);
        open(3);
        hold(bar->playButton(), 650);
        c.f.release(centreOf(bar->playButton()));
        auto speed = chooser<SliderView>();
        QVERIFY(speed);
        c.f.clock->advance(10);
        slideTo(*speed->slider(), 0);
        QCOMPARE(speed->valueLabel()->text(), QStringLiteral("super slow"));
        if (update)
            tapOn(speed->actionButton());
        else
            c.f.tap({375, 200});
        c.f.clock->advance(200);
        QVERIFY(!chooser<SliderView>());
        const Value kept = setting("PlaySpeed");
        // The speed has to stay text. A number with the same digits could pass the comparison
        // below, so the type is checked by itself.
        QVERIFY(kept.isString());
        QCOMPARE(kept.toString(), stored);

        tapOn(bar->playButton());
        QVERIFY(playing());
        c.f.clock->advance(stepMs - 1);
        QCOMPARE(frame(), 0);
        c.f.clock->advance(1);
        QCOMPARE(frame(), 1);
        QCOMPARE(bar->framesSlider()->value(), 2.0);
    }

    // The confirmation removes the current frame; the editor goes to the
    // frame that took its place, or to the new last one.
    void removeFrame_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("shownOld"); // index before the removal of the frame shown after it
        QTest::addColumn<int>("sliderValue");
        // Frame index 2 is removed and no frame takes its place, so the editor falls back to old
        // index 1, slider value 2. When the first of three goes, old index 1 moves up into its
        // place and the slider shows 1.
        QTest::newRow("last of three") << 3 << 2 << true << 1 << 2;
        QTest::newRow("first of three") << 3 << 0 << true << 1 << 1;
        QTest::newRow("middle of three") << 3 << 1 << true << 2 << 2;
        QTest::newRow("down to one") << 2 << 1 << true << 0 << 1;
        // The confirmation is dismissed, so old index 1 stays current and slider value 2 and all
        // three frames remain.
        QTest::newRow("closed") << 3 << 1 << false << 1 << 2;
    }
    void removeFrame()
    {
        QFETCH(int, frames);
        QFETCH(int, from);
        QFETCH(bool, confirm);
        QFETCH(int, shownOld);
        QFETCH(int, sliderValue);
        open(frames);
        if (from != 0) {
            slideTo(*bar->framesSlider(), from + 1);
            QCOMPARE(frame(), from);
        }
        // The order before the removal is kept, because shownOld is an index into the old list.
        // Comparing the frames themselves shows which one is now current, which an index into the
        // shortened list could not.
        const auto before = c.story->frames();
        tapOn(bar->removeFrameButton());
        auto confirmation = chooser<SelectView>();
        QVERIFY(confirmation);
        QCOMPARE(confirmation->titleLabel()->text(), QStringLiteral("Remove Frame?"));
        QCOMPARE(int(confirmation->buttons().size()), 1);
        c.f.clock->advance(10);
        // The button found under the name "Close" is the one that confirms the removal. Dismissing
        // the question is done with a tap outside it.
        if (confirm)
            tapOn(confirmation->findButton(QStringLiteral("Close")));
        else
            c.f.tap({375, 200});
        c.f.clock->advance(c.SETTLE_MS);
        QVERIFY(!chooser<SelectView>());
        const int left = confirm ? frames - 1 : frames;
        QCOMPARE(count(), left);
        QVERIFY(c.editor->currentFrame() == before[size_t(shownOld)]);
        QCOMPARE(bar->framesSlider()->maximum(), double(left));
        QCOMPARE(bar->framesSlider()->value(), double(sliderValue));
        // With one frame left there is nothing to play or remove, so the bar has to change to its
        // one-frame colours and icons at once, not only when it is next opened.
        QCOMPARE(bar->playDisabled(), left == 1);
        QCOMPARE(bar->framesSlider()->getStyle(QStringLiteral("accentColor")).toUInt(),
                 left == 1 ? FramesAppBar::ONE_FRAME_COLOR : bar->highlightColor);
        QCOMPARE(looksOf(bar->playButton()).normal, left == 1 ? QStringLiteral("PlayDisabledIcon") : QStringLiteral("PlayIcon"));
        QCOMPARE(looksOf(bar->removeFrameButton()).normal,
                 left == 1 ? QStringLiteral("CancelDisabledIcon") : QStringLiteral("CancelIcon"));
    }

    void oneFrame()
    {
        open(1);
        const AppHSlider *slider = bar->framesSlider();
        QCOMPARE(slider->getStyle(QStringLiteral("accentColor")).toUInt(), FramesAppBar::ONE_FRAME_COLOR);
        QCOMPARE(slider->minimum(), 1.0);
        QCOMPARE(slider->maximum(), 1.0);
        QCOMPARE(slider->value(), 1.0);
        QVERIFY(!slider->showDataTip);

        tapOn(bar->playButton());
        QVERIFY(!bar->playButton()->selected());
        // A full second passes so that a start put off by a timer would show up as well; the
        // disabled Play must not arm the tap watch either.
        c.f.clock->advance(1000);
        QVERIFY(!playing());
        QVERIFY(!bar->isWatchingTaps());

        tapOn(bar->removeFrameButton());
        c.f.clock->advance(10);
        QVERIFY(!chooser<SelectView>());
        QCOMPARE(count(), 1);

        // Link still works with one frame: the tap stores false, although the button has the
        // disabled icon before and after it.
        tapOn(bar->lockButton());
        QCOMPARE(setting("Link").toBool(), false);
        QCOMPARE(looksOf(bar->lockButton()).normal, QStringLiteral("LinkDisabledIcon"));
        QCOMPARE(looksOf(bar->lockButton()).selected, QStringLiteral("LinkDisabledIcon"));
    }

    void addFrame_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("byTap");
        QTest::newRow("one frame, tapped") << 1 << 0 << true;
        // Calls the bar's method directly and has to end in the same state as a tap on the button.
        QTest::newRow("one frame, by call") << 1 << 0 << false;
        QTest::newRow("first of three") << 3 << 0 << true;
        QTest::newRow("last of three") << 3 << 2 << true;
    }
    void addFrame()
    {
        QFETCH(int, frames);
        QFETCH(int, from);
        QFETCH(bool, byTap);
        open(frames);
        if (from != 0)
            slideTo(*bar->framesSlider(), from + 1);
        QCOMPARE(frame(), from);
        // Kept so that the test can tell the copy from its source. Starting on index 2 of three
        // frames, the source stays at index 2, the copy is current at index 3, and its position
        // and the slider's value are both 4.
        const auto copied = c.editor->currentFrame();
        if (byTap)
            tapOn(bar->addFrameButton());
        else
            bar->addFrame();
        c.f.clock->advance(c.SETTLE_MS);
        QCOMPARE(count(), frames + 1);
        QCOMPARE(frame(), from + 1);
        // On the copy, just after the frame it was made from.
        QVERIFY(c.story->frames()[size_t(from)] == copied);
        QVERIFY(c.editor->currentFrame() != copied);
        QCOMPARE(c.editor->currentFrame()->position(), from + 2);
        QCOMPARE(bar->framesSlider()->maximum(), double(frames + 1));
        QCOMPARE(bar->framesSlider()->value(), double(from + 2));
        // Going from one frame to two has to undo the whole one-frame look, so colour, Play, Link
        // and Remove are all checked again here.
        QCOMPARE(bar->framesSlider()->getStyle(QStringLiteral("accentColor")).toUInt(), bar->highlightColor);
        QVERIFY(!bar->playDisabled());
        QCOMPARE(looksOf(bar->playButton()).normal, QStringLiteral("PlayIcon"));
        QCOMPARE(looksOf(bar->lockButton()).normal, QStringLiteral("LinkIcon"));
        QCOMPARE(looksOf(bar->removeFrameButton()).normal, QStringLiteral("CancelIcon"));
        // The slider still moves the editor, in the new range.
        slideTo(*bar->framesSlider(), 1);
        QCOMPARE(frame(), 0);
    }

    // Selecting by name changes only how a button is shown; it runs no action, so the number of
    // frames and the player stay as they were. Link keeps its own state through both calls, since
    // that follows the setting.
    void selectButton()
    {
        open(3);
        const bool linkShown = bar->lockButton()->selected();
        bar->selectButton(QStringLiteral("Add"));
        QVERIFY(bar->addFrameButton()->selected());
        QCOMPARE(bar->lockButton()->selected(), linkShown);
        QVERIFY(!bar->playButton()->selected());
        bar->selectButton(QString());
        QVERIFY(!bar->addFrameButton()->selected());
        QCOMPARE(bar->lockButton()->selected(), linkShown);
        QCOMPARE(count(), 3);
        QVERIFY(!playing());
    }

    // Link writes the opposite of the setting read as a flag, as a true or
    // false value, and the engine's next edit takes it.
    void link_data()
    {
        // The text the setting holds before the bar opens. For "no", read as false, the first tap
        // must write true; for "1", read as true, it must write false.
        QTest::addColumn<QString>("packaged");
        QTest::addColumn<bool>("written");
        QTest::newRow("true") << "true" << false;
        QTest::newRow("no") << "no" << true;
        QTest::newRow("1") << "1" << false;
    }
    void link()
    {
        QFETCH(QString, packaged);
        QFETCH(bool, written);
        Configuration::Instance().setProperty(QStringLiteral("Link"), packaged);
        open(3);
        QCOMPARE(bar->lockButton()->selected(), !written);
        tapOn(bar->lockButton());
        const Value stored = setting("Link");
        // The tap replaces the text with a real flag. The second tap brings back the first meaning
        // but not the first text, which is why the type is checked again after it.
        QVERIFY(stored.isBool());
        QCOMPARE(stored.toBool(), written);
        QCOMPARE(bar->lockButton()->selected(), written);
        auto box = c.find({"B"});
        // Builds a command for a property of box B to see that the editor takes the new setting
        // without being opened again.
        QCOMPARE(c.editor->propertyCommand(box, QStringLiteral("left"), 1, 0)->link(), written);
        tapOn(bar->lockButton());
        QVERIFY(setting("Link").isBool());
        QCOMPARE(setting("Link").toBool(), !written);
    }

    // The first tap on the screen after a start from Play stops playback,
    // after what the tapped control does; the starting tap is not that tap.
    void tapWhilePlaying_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("framesAfter");
        QTest::addColumn<bool>("confirmation");
        QTest::addColumn<bool>("linkAfter");
        QTest::newRow("canvas") << "canvas" << 3 << false << true;
        QTest::newRow("add") << "add" << 4 << false << true;
        QTest::newRow("remove") << "remove" << 3 << true << true;
        QTest::newRow("link") << "link" << 3 << false << false;
        QTest::newRow("play") << "play" << 3 << false << true;
    }
    void tapWhilePlaying()
    {
        QFETCH(QString, target);
        QFETCH(int, framesAfter);
        QFETCH(bool, confirmation);
        QFETCH(bool, linkAfter);
        Configuration::Instance().setProperty(QStringLiteral("Link"), true);
        open(3);
        tapOn(bar->playButton());
        // Lets the watch arm; without this step the tap under test would come before the bar is
        // watching for it.
        c.f.clock->advance(1);
        QVERIFY(playing());
        QVERIFY(bar->isWatchingTaps());
        // One frame lasts 70 ms at the stored speed, so the player has moved to frame 1 by the
        // time the tap comes. The rows thus also show which frame the tapped control worked on.
        c.f.clock->advance(70);
        QCOMPARE(frame(), 1);
        const auto shownBefore = c.editor->currentFrame();
        if (target == QLatin1String("canvas"))
            c.f.tap(emptyPage);
        else if (target == QLatin1String("add"))
            tapOn(bar->addFrameButton());
        else if (target == QLatin1String("remove"))
            tapOn(bar->removeFrameButton());
        else if (target == QLatin1String("link"))
            tapOn(bar->lockButton());
        else
            tapOn(bar->playButton());
        // Checked straight after the tap with no clock step between, so the stop has to happen
        // within the tap itself.
        QVERIFY(!playing());
        QVERIFY(!bar->isWatchingTaps());
        QVERIFY(!bar->playButton()->selected());
        QCOMPARE(count(), framesAfter);
        QCOMPARE(bool(chooser<SelectView>()), confirmation);
        QCOMPARE(setting("Link").toBool(), linkAfter);
        QCOMPARE(looksOf(bar->addFrameButton()).normal, QStringLiteral("NewIcon"));
        // Add copied frame 1, which was on screen at the tap: the source stays at index 1 and the
        // editor stands on the copy at index 2.
        if (target == QLatin1String("add")) {
            QCOMPARE(frame(), 2);
            QVERIFY(c.story->frames()[1] == shownBefore);
        }
        // Time for several frames at 70 ms each, to show that neither the player nor a delayed
        // start resumes after the stop. For the row "play" it also shows that the tap did not stop
        // and then start again.
        c.f.clock->advance(500);
        QVERIFY(!playing());
    }

    // The thumb follows the player; while it plays, the slider moves no frame.
    void followsPlayer()
    {
        open(3);
        tapOn(bar->playButton());
        // Playback starts on slider value 1 and goes round: after 3 the next step gives 1 again.
        for (int expected : {2, 3, 1, 2}) {
            c.f.clock->advance(70);
            QCOMPARE(bar->framesSlider()->value(), double(expected));
        }
        // A drag on the thumb is no tap: it neither moves the editor nor stops playback.
        const AppHSlider *slider = bar->framesSlider();
        // The loop ended on value 2 of 3, whose thumb centre is the middle of the slider, so this
        // press lands on the thumb and not on the track.
        const QPointF thumb = slider->localToGlobal({slider->componentWidth() / 2, slider->componentHeight() / 2});
        c.f.press(thumb);
        c.f.move(thumb + QPointF(80, 0));
        c.f.release(thumb + QPointF(80, 0));
        QVERIFY(playing());
        QCOMPARE(frame(), 1);
        c.f.clock->advance(70);
        QCOMPARE(bar->framesSlider()->value(), 3.0);
        // The player's own stop puts Play back and the states with it.
        c.editor->stop();
        QVERIFY(!bar->playButton()->selected());
        QVERIFY(!bar->isWatchingTaps());
        QCOMPARE(looksOf(bar->addFrameButton()).normal, QStringLiteral("NewIcon"));

        // From the last frame the editor shows the first one, then plays.
        slideTo(*bar->framesSlider(), 3);
        QCOMPARE(frame(), 2);
        tapOn(bar->playButton());
        // The jump to the first frame comes with the tap, while playback itself starts later; the
        // clock is advanced before the player is checked.
        QCOMPARE(bar->framesSlider()->value(), 1.0);
        QCOMPARE(frame(), 0);
        c.f.clock->advance(100);
        QVERIFY(playing());

        // A tap before that start has come stops it too.
        tapOn(bar->playButton());
        QVERIFY(!playing());
        slideTo(*bar->framesSlider(), 3);
        QCOMPARE(frame(), 2);
        tapOn(bar->playButton());
        // Starting from the last frame leaves a pending start. After 50 ms the watch is already
        // armed, and the tap on the page has to cancel that start; the 200 ms that follow show
        // that it never comes.
        QVERIFY(c.editor->isPlayPending());
        c.f.clock->advance(50);
        QVERIFY(bar->isWatchingTaps());
        c.f.tap(emptyPage);
        QVERIFY(!c.editor->isPlayPending());
        c.f.clock->advance(200);
        QVERIFY(!playing());
        QVERIFY(!bar->playButton()->selected());
    }

    // A step of the slider to another frame draws the screen just as a canvas
    // opened afresh and moved to that frame draws it, pixel for pixel: the
    // pictures kept from the frames before show nothing that frame lacks.
    void sliderStepDrawsAsAFreshCanvas_data()
    {
        QTest::addColumn<QList<int>>("steps");
        QTest::newRow("next frame") << QList<int>{2};
        QTest::newRow("on to the last") << QList<int>{2, 3};
        // Goes to the last frame and back, so the frame compared has been reached from a later
        // one. The slider values 3 and 2 are frames 2 and 1.
        QTest::newRow("back a frame") << QList<int>{3, 2};
    }
    void sliderStepDrawsAsAFreshCanvas()
    {
        QFETCH(QList<int>, steps);
        open(3);
        // Draws the first frame before any step, so that there are pictures from it to be kept.
        // The second canvas draws the same first shot, which makes the two runs differ only in the
        // steps between.
        c.f.shot(750, 1314);
        for (int value : steps) {
            slideTo(*bar->framesSlider(), value);
            QCOMPARE(frame(), value - 1);
            c.f.clock->advance(c.SETTLE_MS);
        }
        const QImage stepped = c.f.shot(750, 1314);
        // Replaces the fixture in the middle of the test. Qt Test's own cleanup after the row then
        // matches this second init.
        cleanup();
        init();
        open(3);
        c.f.shot(750, 1314);
        // Goes straight to the last step's frame without the slider, so the picture to compare
        // with does not depend on the path the first canvas took.
        c.editor->editFrameNumber(steps.back() - 1);
        c.f.clock->advance(c.SETTLE_MS);
        QCOMPARE(frame(), steps.back() - 1);
        QCOMPARE(stepped, c.f.shot(750, 1314));
    }

    // Removing the bar (as its screen does when it goes) at each pending
    // timer or watch leaves nothing that runs into it.
    void disposeWhilePending_data()
    {
        QTest::addColumn<QString>("pending");
        QTest::newRow("hold") << "hold";
        QTest::newRow("tap watch arming") << "arming";
        QTest::newRow("tap watch") << "watch";
        QTest::newRow("speed chooser") << "speed";
        QTest::newRow("confirmation") << "remove";
    }
    void disposeWhilePending()
    {
        QFETCH(QString, pending);
        open(3);
        // Taken while the bar is still in the view, because it is needed for a release after the
        // bar has been removed.
        const QPointF play = centreOf(bar->playButton());
        if (pending == QLatin1String("hold")) {
            c.f.press(play);
            QVERIFY(bar->isHoldPending());
        } else if (pending == QLatin1String("arming")) {
            // No clock step follows, so the bar is removed before the watch is armed. The next
            // case advances 1 ms and removes it with the watch in place.
            tapOn(bar->playButton());
        } else if (pending == QLatin1String("watch")) {
            tapOn(bar->playButton());
            c.f.clock->advance(1);
        } else if (pending == QLatin1String("speed")) {
            hold(bar->playButton(), 650);
            c.f.release(play);
        } else {
            tapOn(bar->removeFrameButton());
        }
        const bool wasPlaying = playing();
        // Both pop-ups are looked up before the removal. Holding them here lets the test work them
        // afterwards, when the bar that opened them has been disposed.
        auto speed = chooser<SliderView>();
        auto confirmation = chooser<SelectView>();
        c.view->removeChild(bar.get());
        QVERIFY(bar->isDisposed());
        QVERIFY(!bar->isHoldPending());
        QVERIFY(!bar->isWatchingTaps());
        c.f.clock->advance(1000);
        // No speed chooser may appear that was not open already; in the case "hold" the second
        // that has passed is well beyond the 650 ms limit.
        QVERIFY(!chooser<SliderView>() || speed);
        c.f.release(play);
        c.f.tap(emptyPage);
        // Playback is left as it was: if the player was running it goes on, and the tap on the
        // page no longer stops it, since the bar that watched for it is gone.
        QCOMPARE(playing(), wasPlaying);
        if (speed) {
            c.f.clock->advance(10);
            slideTo(*speed->slider(), 0);
            tapOn(speed->actionButton());
            // The chooser's slider is moved to the slowest speed and its button tapped, but with
            // the bar disposed nothing is stored and the speed stays "70".
            QCOMPARE(setting("PlaySpeed").toString(), QStringLiteral("70"));
        }
        if (confirmation) {
            // Confirming after the bar has gone must remove nothing, so the story keeps its three
            // frames.
            tapOn(confirmation->findButton(QStringLiteral("Close")));
            QCOMPARE(count(), 3);
        }
        c.f.clock->advance(1000);
        // And the whole editor going with a hold pending on a new bar.
        bar.reset();
    }

    // Here the bar goes because its editor is disposed, not because its parent removed it. The
    // clock then runs past the 650 ms limit with the press still down, and no chooser may open.
    void editorGoesWithHoldPending()
    {
        open(3);
        c.f.press(centreOf(bar->playButton()));
        c.editor->dispose();
        QVERIFY(bar->isDisposed());
        c.f.clock->advance(2000);
        c.f.release({375, 500});
        QVERIFY(!chooser<SliderView>());
    }

    void looks_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("screenshot");
        QTest::newRow("bar") << "bar" << "frames-bar.png";
        QTest::newRow("speed chooser") << "speed" << "frames-speed-chooser.png";
    }
    void looks()
    {
        QFETCH(QString, state);
        QFETCH(QString, screenshot);
        open(3);
        // Both pictures are taken on the middle frame of three, so the thumb stands at the centre
        // of the slider.
        slideTo(*bar->framesSlider(), 2);
        c.f.clock->advance(c.SETTLE_MS);
        if (state == QLatin1String("speed")) {
            hold(bar->playButton(), 650);
            c.f.release(centreOf(bar->playButton()));
            // The chooser is given half a second after the release before the picture is taken.
            c.f.clock->advance(500);
        }
        compareScreen(c.f, screenshot, screenshot, QStringLiteral("application/data/"));
    }
};

QTEST_MAIN(TestFramesBar)
#include "tst_framesbar.moc"
