#pragma once

#include "applib/application/views/bars/AppBar.h"
#include "platform/Clock.h"
#include "platform/EventDispatcher.h"
#include "platform/Lifetime.h"

#include <QString>

#include <memory>
#include <vector>

namespace kestro {

class AppButton;
class AppHSlider;
class EditorController;
class IFramePlayer;
class Value;
class View;

// The editor screen's bottom bar for frames and playback: the Link toggle,
// Play (held, it opens the play speed chooser), the slider that picks the
// edited frame, and the buttons that remove the current frame (after a
// confirmation) and add a copy after it. It acts only through the editor and
// follows the editor's player; the icons show which actions apply, though a
// disabled-looking button still acts. Its controls are its own, outside the
// base's button list, so the base neither routes their taps nor slides it.
class FramesAppBar : public AppBar {
public:
    // The name that selects the add button's look, as a tap on it does.
    static inline const QString ADD_BUTTON = QStringLiteral("Add");
    static constexpr quint32 ONE_FRAME_COLOR = 0xB0B0B0;
    static constexpr double REMOVE_SIDE = 96;
    static constexpr double ADD_SIDE = 116;

    FramesAppBar(EditorController *editor, std::shared_ptr<IFramePlayer> player);
    ~FramesAppBar() override;

    void buildView() override;
    void dispose() override;
    // "Add" shows the add-frame button selected, any other name not; nothing
    // else changes and nothing runs.
    void selectButton(const QString &name) override;

    // Inserts a copy of the current frame after it and moves to the copy.
    void addFrame();
    void showPlaySpeed();
    void showDeleteFrame();
    void updateButtonStates();
    void buildFrameSlider();

    std::shared_ptr<EditorController> editor() const { return _editor.lock(); }
    AppHSlider *framesSlider() const { return _framesSlider.get(); }
    AppButton *lockButton() const { return _lockButton.get(); }
    AppButton *playButton() const { return _playButton.get(); }
    AppButton *removeFrameButton() const { return _removeFrameButton.get(); }
    AppButton *addFrameButton() const { return _addFrameButton.get(); }
    bool playDisabled() const { return _playDisabled; }
    bool isSelecting() const { return _selecting; }
    bool isHoldPending() const { return _mouseInterval != 0; }
    bool isWatchingTaps() const { return _tapWatch.token != 0 || _tapWatchArming != 0; }
    bool isDisposed() const { return _disposed; }

private:
    struct Listening {
        std::weak_ptr<EventDispatcher> source;
        EventDispatcher::Token token = 0;
    };
    using ButtonPtr = std::shared_ptr<AppButton>;

    ButtonPtr makeButton(const QString &name, double side, bool selectable, double backgroundAlpha);
    void listen(const std::shared_ptr<EventDispatcher> &source, const QString &type, std::function<void(Event &)> handler);
    static void stop(Listening &listening);
    void stopListening();
    int frameCount() const;
    // The screen the bar lies on: where the choosers go and the tap watch listens.
    std::shared_ptr<DisplayObjectContainer> screen() const;
    void updateSliderRange();

    void onLockSelect();
    void onPlaySelect();
    void onPlayDown();
    void onPlayUp();
    void onHold();
    void onSliderChange();
    void onAddSelect();
    void onRemoveSelect();
    void onRemoveAnswer(const Value &answer);
    void onPlaySpeedAnswer(const Value &answer);
    // Sizes the chooser to the screen, lays it over it and hands its answer on.
    void layOver(DisplayObjectContainer &on, const std::shared_ptr<View> &chooser,
                 void (FramesAppBar::*onAnswer)(const Value &));
    void onFrameChange(int frameNumber);
    void onFrameStop();
    void startTapWatch();
    void stopTapWatch();
    void onScreenTap();
    void cancelHold();

    std::weak_ptr<EditorController> _editor;
    std::shared_ptr<IFramePlayer> _player;
    ButtonPtr _lockButton;
    ButtonPtr _playButton;
    ButtonPtr _removeFrameButton;
    ButtonPtr _addFrameButton;
    std::shared_ptr<AppHSlider> _framesSlider;
    bool _playDisabled = false;
    Clock::TimerId _mouseInterval = 0;
    bool _selecting = false;
    bool _disposed = false;

    std::vector<Listening> _listening; // the player, the editor, the buttons
    Listening _sliderChange;
    Listening _tapWatch;
    Listening _releaseWatch;
    Clock::TimerId _tapWatchArming = 0;
    Lifetime _alive;
};

} // namespace kestro
