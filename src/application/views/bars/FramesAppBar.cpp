/*
 * Lets the user link, play, add and remove frames and move between them with a slider. Changes go
 * to the editor controller; updateSliderRange and updateButtonStates, or events from the player
 * and controller, then bring the slider and buttons into line. A tap on Play starts playback and
 * arms a watch that lets the next tap on the screen stop it, while a longer press opens the speed
 * chooser. _mouseInterval, _selecting, _tapWatch and _playDisabled carry that state from one event
 * to the next. The controller counts frames from 0, the slider from 1.
 */
#include "FramesAppBar.h"

#include "applib/application/views/UIComponent.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/application/views/controls/AppHSlider.h"
#include "applib/application/views/controls/IconImage.h"
#include "applib/events/FormEvent.h"
#include "applib/managers/Configuration.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/application/controllers/EditorController.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/application/views/IEditorView.h"
#include "drawinglib/application/views/forms/ChooserParts.h"
#include "drawinglib/application/views/forms/SelectView.h"
#include "drawinglib/application/views/forms/SliderView.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/events/EditorEvent.h"
#include "drawinglib/events/PlayerEvent.h"
#include "drawinglib/players/IFramePlayer.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Stage.h"

#include <cmath>

namespace kestro {

namespace {

// One key serves for reading the speed when the chooser opens and for storing the answer, so the
// two cannot drift apart.
const QString PLAY_SPEED = QStringLiteral("PlaySpeed");

// Sets both pictures; the look is redrawn only when one of them changed, so
// a press in progress on the button is left alone otherwise.
void setIcons(AppButton &button, const QString &normal, const QString &selected)
{
    if (button.iconAssetID() == normal && button.iconSelectedAssetID() == selected)
        return;
    button.setIconAssetID(normal);
    button.setIconSelectedAssetID(selected);
    button.select(button.selected());
}

} // namespace

// The player is held as a shared owner, but the editor only weakly, so methods that need the
// editor lock it first and give up when it is gone.
FramesAppBar::FramesAppBar(EditorController *editor, std::shared_ptr<IFramePlayer> player)
    : AppBar(editor), _player(std::move(player))
{
    if (editor)
        _editor = editor->weak_from_this();
}

FramesAppBar::~FramesAppBar()
{
    // Ended first, so that a timer or chooser answer still pending finds the bar gone; the timers
    // and listeners are then taken down one by one.
    _alive.end();
    cancelHold();
    stopTapWatch();
    stopListening();
}

// ---- building -----------------------------------------------------------------

FramesAppBar::ButtonPtr FramesAppBar::makeButton(const QString &name, double side, bool selectable,
                                                 double backgroundAlpha)
{
    auto button = std::make_shared<AppButton>(_controller);
    button->setName(name);
    button->selectable = selectable;
    button->showTips = false;
    button->delayTips = false;
    button->backgroundColor = 0x000000;
    button->backgroundSelectedColor = 0x000000;
    button->backgroundAlpha = backgroundAlpha;
    button->setSize(side, side);
    button->buildView();
    // The icon takes the button's own size: the bar's buttons are not all of
    // the app button's side.
    if (IconImage *icon = button->image()) {
        // For a side of 100 the icon measures 85 and is inset by 7.5 on each edge.
        const double iconSide = 0.85 * side;
        icon->setSize(iconSide, iconSide);
        icon->setPosition((side - iconSide) / 2, (side - iconSide) / 2);
    }
    addChild(button);
    return button;
}

void FramesAppBar::buildView()
{
    AppBar::buildView();
    // Listeners from an earlier build are dropped here, or a rebuilt bar would handle each player
    // and controller event twice.
    stopListening();
    _disposed = false;
    auto controller = editor();
    // Has to be known before buildFrameSlider, which picks the slider's colour from it. Without an
    // editor or story the count is 0, which is treated like a single frame.
    _playDisabled = frameCount() <= 1;
    const double W = componentWidth();
    const double H = componentHeight();

    _lockButton = makeButton(QStringLiteral("Link"), H, true, 1);
    _lockButton->setPosition(0, 0);
    _lockButton->select(controller && controller->link());

    // Play is larger than the bar: with H at 80 its side is 80 + 20 + 20 = 120, and from y = -20
    // it reaches down to 100, so it stands out by 20 above and below. buildFrameSlider repeats
    // this sum for its left edge, so both must change together.
    const double playSide = H + H / 4 + 20;
    _playButton = makeButton(QStringLiteral("Play"), playSide, true, 1);
    _playButton->setPosition(H, -H / 4);

    _removeFrameButton = makeButton(QStringLiteral("Cancel"), REMOVE_SIDE, false, 1);
    // Placed from the right edge: the add button fills the last ADD_SIDE, and this one stands
    // directly to its left.
    _removeFrameButton->setPosition(W - ADD_SIDE - REMOVE_SIDE, (H - REMOVE_SIDE) / 2);

    _addFrameButton = makeButton(QStringLiteral("New"), ADD_SIDE, false, 0);
    _addFrameButton->setPosition(W - ADD_SIDE, (H - ADD_SIDE) / 2);

    buildFrameSlider();

    graphics().clear();
    graphics().beginFill(0x000000, 1);
    graphics().drawRect(0, 0, W, H);
    graphics().endFill();

    // Needs all four buttons in place, since it checks only Play for null before it uses the
    // others.
    updateButtonStates();

    const QString select = QLatin1String(DisplayEvent::SELECT);
    listen(_lockButton, select, [this](Event &) { onLockSelect(); });
    listen(_playButton, select, [this](Event &) { onPlaySelect(); });
    listen(_playButton, QLatin1String(MouseEvent::MOUSE_DOWN), [this](Event &) { onPlayDown(); });
    // A release on Play ends a hold still pending: the press was a tap.
    listen(_playButton, QLatin1String(MouseEvent::MOUSE_UP), [this](Event &) { onPlayUp(); });
    listen(_addFrameButton, select, [this](Event &) { onAddSelect(); });
    listen(_removeFrameButton, select, [this](Event &) { onRemoveSelect(); });
    if (_player) {
        // This pointer shares ownership with the player but points to its dispatcher, so the weak
        // reference that listen keeps stays valid for as long as the player lives.
        const std::shared_ptr<EventDispatcher> events(_player, &_player->events());
        listen(events, PlayerEvent::CHANGE, [this](Event &e) {
            if (auto *change = e.as<PlayerEvent>())
                onFrameChange(change->frameNumber);
        });
        listen(events, PlayerEvent::STOP, [this](Event &) { onFrameStop(); });
    }
    // The history can take the editor back to another frame: the thumb follows.
    if (controller)
        listen(controller, EditorEvent::FRAME_CHANGED, [this](Event &) {
            if (auto at = editor())
                onFrameChange(at->frameNumber());
        });
}

// Builds the slider anew, because its colour is set only here and depends on _playDisabled.
// addFrame and onRemoveAnswer therefore call it when the count crosses between one frame and two.
void FramesAppBar::buildFrameSlider()
{
    if (_framesSlider) {
        stop(_sliderChange);
        if (_framesSlider->parent() == this)
            removeChild(_framesSlider.get());
    }
    const double H = componentHeight();
    // The space left between Play and the remove button. With H at 80 the slider starts at 80 +
    // 120 = 200; on a bar too narrow for it the width stops at 0 and does not turn negative.
    const double left = H + (H + H / 4 + 20);
    const double right = componentWidth() - ADD_SIDE - REMOVE_SIDE;
    _framesSlider = std::make_shared<AppHSlider>();
    _framesSlider->setName(QStringLiteral("FramesSlider"));
    _framesSlider->setMinimum(1);
    _framesSlider->setStepSize(1);
    _framesSlider->setShowTrackHighlight(true);
    _framesSlider->showDataTip = false;
    const double fill = _playDisabled ? double(ONE_FRAME_COLOR) : double(highlightColor);
    _framesSlider->setStyle(QStringLiteral("accentColor"), fill);
    _framesSlider->setStyle(QStringLiteral("themeColor"), fill);
    _framesSlider->setSize(std::max(0.0, right - left), 3 * H / 4);
    _framesSlider->setPosition(left, H / 8);
    // Set before the change listener is attached, so that these first values are not taken for a
    // move by the user.
    updateSliderRange();
    addChild(_framesSlider);
    const std::shared_ptr<EventDispatcher> slider = _framesSlider;
    _sliderChange = {slider, slider->addEventListener(AppHSlider::CHANGE, [this](Event &) { onSliderChange(); })};
}

void FramesAppBar::updateSliderRange()
{
    if (!_framesSlider)
        return;
    auto controller = editor();
    // The maximum goes first, so that a new last frame is in range when the value is set: after a
    // sixth frame is added and opened, the maximum is 6 and index 5 becomes value 6. It stays at 1
    // or more, matching the minimum.
    _framesSlider->setMaximum(std::max(1, frameCount()));
    _framesSlider->setValue(controller ? controller->frameNumber() + 1 : 1);
}

// ---- states ---------------------------------------------------------------------

void FramesAppBar::updateButtonStates()
{
    if (!_playButton)
        return;
    auto controller = editor();
    // The frame count decides the pictures first, and the playing look below then overrides them.
    // The order matters: with several frames, Link and Cancel would otherwise look enabled during
    // playback.
    if (frameCount() <= 1) {
        setIcons(*_playButton, QStringLiteral("PlayDisabledIcon"), QStringLiteral("PlayDisabledIcon"));
        setIcons(*_lockButton, QStringLiteral("LinkDisabledIcon"), QStringLiteral("LinkDisabledIcon"));
        setIcons(*_removeFrameButton, QStringLiteral("CancelDisabledIcon"), QStringLiteral("CancelDisabledIcon"));
    } else {
        setIcons(*_playButton, QStringLiteral("PlayIcon"), QStringLiteral("PlaySelectedIcon"));
        setIcons(*_lockButton, QStringLiteral("LinkIcon"), QStringLiteral("LinkSelectedIcon"));
        const bool linked = controller && controller->link();
        // Selected only on a difference, so that a refresh does not disturb a press in progress on
        // the button.
        if (_lockButton->selected() != linked)
            _lockButton->select(linked);
        setIcons(*_removeFrameButton, QStringLiteral("CancelIcon"), QStringLiteral("CancelSelectedIcon"));
    }
    // The selected look of Play stands for playback here, so callers must set it before they call
    // this method.
    if (_playButton->selected()) {
        setIcons(*_lockButton, QStringLiteral("LinkDisabledIcon"), QStringLiteral("LinkDisabledIcon"));
        setIcons(*_removeFrameButton, QStringLiteral("CancelDisabledIcon"), QStringLiteral("CancelDisabledIcon"));
        setIcons(*_addFrameButton, QStringLiteral("AddDisabledIcon"), QStringLiteral("AddDisabledIcon"));
    } else {
        setIcons(*_addFrameButton, QStringLiteral("NewIcon"), QStringLiteral("AddSelectedIcon"));
    }
}

// Concerns the add button alone: any name but ADD_BUTTON clears its selected look, and the other
// buttons are left as they are.
void FramesAppBar::selectButton(const QString &name)
{
    if (_addFrameButton)
        _addFrameButton->select(name == ADD_BUTTON);
}

// Gives 0 when the editor or its story is missing, so callers testing for one frame or fewer cover
// that case too.
int FramesAppBar::frameCount() const
{
    auto controller = editor();
    return controller && controller->story() ? controller->story()->numFrames() : 0;
}

// The container the bar lies in, used to lay choosers over it and to watch for taps. It is null
// while the bar has no parent.
std::shared_ptr<DisplayObjectContainer> FramesAppBar::screen() const
{
    if (DisplayObjectContainer *p = parent())
        return std::static_pointer_cast<DisplayObjectContainer>(p->shared_from_this());
    return nullptr;
}

// ---- Link --------------------------------------------------------------------------

void FramesAppBar::onLockSelect()
{
    auto controller = editor();
    if (!controller)
        return;
    // The new state comes from the controller, not from the button, whose own look may already
    // have changed with the tap.
    const bool linked = !controller->link();
    controller->setLink(linked);
    _lockButton->select(linked);
}

// ---- Play, its hold and the tap watch --------------------------------------------------

void FramesAppBar::onPlaySelect()
{
    auto controller = editor();
    if (!controller)
        return;
    if (frameCount() <= 1) {
        _playButton->select(false);
        return;
    }
    if (_selecting) {
        // The release of a hold that opened the speed chooser: nothing plays.
        _selecting = false;
        _playButton->select(false);
        return;
    }
    // A playback that was asked for but has not begun counts as playing, so a second tap takes it
    // back and does not ask again.
    if ((_player && _player->isPlaying()) || controller->isPlayPending()) {
        _playButton->select(false);
        // The watch goes before playback stops, so that the click of this same tap is not also
        // taken for a tap on the screen.
        stopTapWatch();
        controller->stop();
        updateButtonStates();
        return;
    }
    // Selected before updateButtonStates runs, which reads this look to show the other buttons as
    // disabled.
    _playButton->select(true);
    controller->play();
    updateButtonStates();
    startTapWatch();
}

void FramesAppBar::onPlayDown()
{
    // A timer already running is not doubled, and a hold means nothing with a single frame or
    // during playback.
    if (_mouseInterval || frameCount() <= 1 || (_player && _player->isPlaying()))
        return;
    const double delay = Configuration::Instance().getProperty(QStringLiteral("PopUpToolDelay")).toNumber();
    // A hold takes half the configured delay: 500 gives 250. A value that is not a finite number,
    // or is negative, gives 0.
    const int half = std::isfinite(delay) ? std::max(0, int(delay / 2)) : 0;
    _mouseInterval = Helper::sleep(half, [this] { onHold(); }, _alive.watch());
}

void FramesAppBar::onPlayUp()
{
    cancelHold();
    _selecting = false;
}

// Zero means that no hold is pending. onPlayDown refuses to start a timer while the handle is set,
// so it has to be reset here and, once the timer has run, in onHold.
void FramesAppBar::cancelHold()
{
    if (_mouseInterval)
        Helper::cancel(_mouseInterval);
    _mouseInterval = 0;
}

void FramesAppBar::onHold()
{
    _mouseInterval = 0;
    // Also ends the press in progress: its release selects nothing.
    _playButton->select(false);
    showPlaySpeed();
    _selecting = true;
    // The chooser now lies over Play, so the release that ends this press
    // lands on the chooser, not on Play: wherever it lands, it ends the
    // selecting, or the next real tap on Play would be swallowed.
    stop(_releaseWatch);
    if (Stage *s = stage()) {
        const std::shared_ptr<EventDispatcher> on = s->shared_from_this();
        _releaseWatch = {on, on->addEventListener(QLatin1String(MouseEvent::MOUSE_UP), [this](Event &) {
                             stop(_releaseWatch);
                             _selecting = false;
                         })};
    }
}

void FramesAppBar::startTapWatch()
{
    stopTapWatch();
    // Armed once the tap that started playback has been handled to its end,
    // its click included, so that the watch waits for the next one.
    _tapWatchArming = Helper::sleep(
        0,
        [this] {
            // The timer has run, so there is nothing left for stopTapWatch to cancel.
            _tapWatchArming = 0;
            std::shared_ptr<DisplayObjectContainer> on = screen();
            // Without a parent the bar watches itself, so that a tap on it can still stop
            // playback.
            std::shared_ptr<EventDispatcher> source =
                on ? std::shared_ptr<EventDispatcher>(on) : std::shared_ptr<EventDispatcher>(shared_from_this());
            _tapWatch = {source,
                         source->addEventListener(QLatin1String(MouseEvent::CLICK), [this](Event &) { onScreenTap(); })};
        },
        _alive.watch());
}

// Covers both stages of the watch: the timer that has yet to arm it, and the listener once it is
// armed. Whichever is not in use is passed over.
void FramesAppBar::stopTapWatch()
{
    if (_tapWatchArming)
        Helper::cancel(_tapWatchArming);
    _tapWatchArming = 0;
    stop(_tapWatch);
}

void FramesAppBar::onScreenTap()
{
    // One tap uses the watch up, whether or not anything is still playing. Playback may have ended
    // by itself in the meantime, hence the check that follows.
    stopTapWatch();
    auto controller = editor();
    if (!controller || !((_player && _player->isPlaying()) || controller->isPlayPending()))
        return;
    _playButton->select(false);
    controller->stop();
    updateButtonStates();
}

void FramesAppBar::showPlaySpeed()
{
    auto on = screen();
    auto controller = editor();
    if (!on || !controller)
        return;
    Value values = Value::list();
    // The ids are what gets stored, and they fall as the speed rises, from 900 for the slowest to
    // 40 for the fastest.
    values.push(ChooserParts::entry(QStringLiteral("900"), QStringLiteral("super slow")));
    values.push(ChooserParts::entry(QStringLiteral("450"), QStringLiteral("slow")));
    values.push(ChooserParts::entry(QStringLiteral("150"), QStringLiteral("normal")));
    values.push(ChooserParts::entry(QStringLiteral("70"), QStringLiteral("fast")));
    values.push(ChooserParts::entry(QStringLiteral("40"), QStringLiteral("super fast")));
    auto chooser = std::make_shared<SliderView>(controller.get(), QStringLiteral("Play Speed"), values,
                                                Configuration::Instance().getProperty(PLAY_SPEED),
                                                QStringLiteral("Update"));
    layOver(*on, chooser, &FramesAppBar::onPlaySpeedAnswer);
}

void FramesAppBar::onPlaySpeedAnswer(const Value &answer)
{
    // An answer without a value leaves the stored speed as it is.
    if (!answer.isUndefined() && !answer.isNull())
        Configuration::Instance().setProperty(PLAY_SPEED, answer.toString());
}

// ---- the slider and the player ------------------------------------------------------------

void FramesAppBar::onSliderChange()
{
    auto controller = editor();
    // During playback the thumb is moved by the player through onFrameChange; without this test
    // those moves could come back as requests to edit a frame.
    if (!controller || !_framesSlider || (_player && _player->isPlaying()))
        return;
    // Rounded and shifted to the controller's count: a value of 3 means index 2. If the index is
    // already current nothing is sent, which ends the circle when the thumb was set from the
    // controller itself.
    const int index = int(std::lround(_framesSlider->value())) - 1;
    if (index != controller->frameNumber())
        controller->editFrameNumber(index);
}

void FramesAppBar::onFrameChange(int frameNumber)
{
    if (_framesSlider)
        _framesSlider->setValue(frameNumber + 1);
}

void FramesAppBar::onFrameStop()
{
    // Playback can end without a tap, and a watch left armed would then wait for a tap with
    // nothing to stop.
    stopTapWatch();
    if (_playButton)
        _playButton->select(false);
    updateButtonStates();
}

// ---- adding and removing frames -------------------------------------------------------------

void FramesAppBar::onAddSelect()
{
    addFrame();
}

void FramesAppBar::addFrame()
{
    auto controller = editor();
    if (!controller || !controller->currentFrame())
        return;
    // Read before the frame is added, as that may change the current one. Positions count from 1,
    // so p is also the index just after the current frame: from the third frame p is 3, and
    // editFrameNumber(3) opens the fourth.
    const int p = controller->currentFrame()->position();
    controller->addFrame();
    controller->editFrameNumber(p);
    updateButtonStates();
    // Going from one frame to two makes playing possible. The flag is changed before the rebuild,
    // which takes the slider's colour from it.
    if (_playDisabled && frameCount() > 1) {
        _playDisabled = false;
        buildFrameSlider();
    }
    updateSliderRange();
}

void FramesAppBar::onRemoveSelect()
{
    // The disabled picture does not stop the button from answering a tap, so the count is tested
    // here.
    if (frameCount() > 1)
        showDeleteFrame();
}

void FramesAppBar::showDeleteFrame()
{
    auto on = screen();
    auto controller = editor();
    if (!on || !controller)
        return;
    Value rows = Value::list();
    Value row = Value::list();
    // The id is "Close" although the label reads "Remove"; onRemoveAnswer compares the id.
    row.push(ChooserParts::entry(QStringLiteral("Close"), QStringLiteral("Remove")));
    rows.push(row);
    auto chooser = std::make_shared<SelectView>(controller.get(), QStringLiteral("Remove Frame?"), rows);
    layOver(*on, chooser, &FramesAppBar::onRemoveAnswer);
}

void FramesAppBar::layOver(DisplayObjectContainer &on, const std::shared_ptr<View> &chooser,
                           void (FramesAppBar::*onAnswer)(const Value &))
{
    const auto *area = dynamic_cast<const UIComponent *>(&on);
    Configuration &config = Configuration::Instance();
    // The chooser covers the container if that has a size of its own to give, and otherwise the
    // whole app.
    chooser->setViewSize(area ? area->componentWidth() : config.nativeAppWidth(),
                         area ? area->componentHeight() : config.nativeAppHeight());
    // The chooser closes itself; an answer that comes after the bar went is dropped.
    const Lifetime::Watch alive = _alive.watch();
    // The token is not kept, so stopListening does not end this listener; the watch alone keeps a
    // late answer from reaching a bar that is gone.
    chooser->addEventListener(FormEvent::SELECT, [this, alive, onAnswer](Event &e) {
        if (!alive.expired())
            (this->*onAnswer)(static_cast<FormEvent &>(e).value);
    });
    on.addChild(chooser);
}

void FramesAppBar::onRemoveAnswer(const Value &answer)
{
    auto controller = editor();
    // The count and the current frame are tested again, because they may have changed while the
    // chooser was open.
    if (!controller || answer.toString() != QLatin1String("Close") || frameCount() <= 1 || !controller->currentFrame())
        return;
    const int p = controller->currentFrame()->position();
    const int n = frameCount();
    controller->removeFrame();
    // Opens the frame that followed, or the one before if the last was removed. Of five frames,
    // removing position 2 opens index 1, the former third; removing position 5 opens index 3, the
    // new last. At least two frames existed, so the index cannot fall below 0.
    controller->editFrameNumber(p == n ? p - 2 : p - 1);
    if (const std::shared_ptr<IEditorView> &view = controller->editorView())
        view->zoomToComponent(controller->currentGroup());
    updateButtonStates();
    // The reverse of the step in addFrame: back at a single frame, the slider is rebuilt in the
    // colour for one frame.
    if (frameCount() == 1 && !_playDisabled) {
        _playDisabled = true;
        buildFrameSlider();
    }
    updateSliderRange();
}

// ---- listening and disposal --------------------------------------------------------------------

void FramesAppBar::listen(const std::shared_ptr<EventDispatcher> &source, const QString &type,
                          std::function<void(Event &)> handler)
{
    // Listeners kept here all end together. Those on the slider, the release and the screen tap
    // have fields of their own, because each is replaced or ended by itself.
    _listening.push_back({source, source->addEventListener(type, std::move(handler), 1)});
}

// Accepts an entry that is empty or whose source has gone, and leaves it empty, so stopping it
// again does nothing.
void FramesAppBar::stop(Listening &listening)
{
    if (auto source = listening.source.lock())
        source->removeEventListener(listening.token);
    listening = {};
}

void FramesAppBar::stopListening()
{
    for (Listening &listening : _listening)
        stop(listening);
    _listening.clear();
    stop(_sliderChange);
    stop(_releaseWatch);
}

void FramesAppBar::dispose()
{
    AppBar::dispose();
    _disposed = true;
    // As in the destructor, the lifetime ends before the timers are cancelled, so that choosers
    // still open cannot call back into a disposed bar.
    _alive.end();
    cancelHold();
    stopTapWatch();
    stopListening();
}

} // namespace kestro
