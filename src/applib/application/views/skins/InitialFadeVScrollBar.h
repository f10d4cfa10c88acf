#pragma once

#include "applib/application/views/UIComponent.h"
#include "platform/Clock.h"

#include <memory>

namespace kestro {

class MobileBlankVScrollButton;
class MobileVScrollButton;
class Tween;

// The list's vertical scroll bar. It stays in view for the first three
// seconds after it is made, whatever the scroller asks, so that the user sees
// the list scrolls; then it fades out and never shows again.
class InitialFadeVScrollBar : public UIComponent {
public:
    static constexpr int INITIAL_FADE_MS = 3000;
    static constexpr int FADE_MS = 800;

    InitialFadeVScrollBar();
    ~InitialFadeVScrollBar() override;

    // What the scroller asks of its bar; ignored while the bar is kept and
    // after it has faded for good.
    void requestAlpha(double alpha);
    void requestVisible(bool visible);
    void requestIncludeInLayout(bool include);
    void requestScale(double scaleX, double scaleY);

    // Places the thumb for a scroll position within [0, maximum] of content
    // seen through a viewport of that height.
    void updateThumb(double position, double maximum, double viewport);

    bool keepScrollBars() const { return _keepScrollBars; }
    bool includeInLayout() const { return _includeInLayout; }
    // Faded for good.
    bool isGone() const { return _gone; }

    MobileVScrollButton *thumb() const { return _thumb.get(); }
    MobileBlankVScrollButton *track() const { return _track.get(); }

    void setHeight(double height) override;

private:
    void onInitialFadeTimer();
    bool accepts() const { return !_keepScrollBars && !_gone; }

    Clock::TimerId _initialFadeTimer = 0;
    std::shared_ptr<Tween> _initialFadeAnimation;
    bool _keepScrollBars = true;
    bool _includeInLayout = true;
    bool _gone = false;
    std::shared_ptr<MobileVScrollButton> _thumb;
    std::shared_ptr<MobileBlankVScrollButton> _track;
};

} // namespace kestro
