/*
 * Keeps the bar in view for INITIAL_FADE_MS, fades it over FADE_MS, then collapses it for good.
 * The constructor's timer starts the fade, and the fade's completion sets the gone flag; the
 * request methods take effect only between those two moments. The thumb's size and place are
 * worked out apart from this, on each updateThumb call.
 */
#include "InitialFadeVScrollBar.h"

#include "MobileBlankVScrollButton.h"
#include "MobileVScrollButton.h"
#include "platform/tween/Tween.h"

#include <algorithm>

namespace kestro {

InitialFadeVScrollBar::InitialFadeVScrollBar()
    : _thumb(std::make_shared<MobileVScrollButton>()), _track(std::make_shared<MobileBlankVScrollButton>())
{
    setMouseEnabled(false);
    setMouseChildren(false);
    UIComponent::setWidth(MobileVScrollButton::MIN_SIZE);
    addChild(_track);
    addChild(_thumb);
    // The bar has no up and down buttons: a touch list scrolls by dragging.
    _initialFadeTimer = Clock::instance().start(INITIAL_FADE_MS, true, [this] { onInitialFadeTimer(); }, watch());
}

InitialFadeVScrollBar::~InitialFadeVScrollBar()
{
    // The timer and tween callbacks capture this, so both are stopped before the bar goes.
    Clock::instance().cancel(_initialFadeTimer);
    if (_initialFadeAnimation)
        _initialFadeAnimation->stop();
}

void InitialFadeVScrollBar::onInitialFadeTimer()
{
    Clock::instance().cancel(_initialFadeTimer);
    _initialFadeTimer = 0;
    _keepScrollBars = false;
    _initialFadeAnimation = Tween::create([this] { return alpha(); }, [this](double a) { setAlpha(a); }, 0.1, FADE_MS,
                                          Easing::standard(), watch());
    _initialFadeAnimation->setFrom(1);
    _initialFadeAnimation->onComplete([this] {
        // The setters are called directly, because the request methods refuse once this flag is
        // set.
        _gone = true;
        setAlpha(0);
        setVisible(false);
        _includeInLayout = false;
        setScaleX(0);
        setScaleY(0);
    });
    _initialFadeAnimation->start();
}

void InitialFadeVScrollBar::requestAlpha(double a)
{
    if (accepts())
        setAlpha(a);
}

void InitialFadeVScrollBar::requestVisible(bool on)
{
    if (accepts())
        setVisible(on);
}

void InitialFadeVScrollBar::requestIncludeInLayout(bool include)
{
    if (accepts())
        _includeInLayout = include;
}

void InitialFadeVScrollBar::requestScale(double sx, double sy)
{
    if (!accepts())
        return;
    setScaleX(sx);
    setScaleY(sy);
}

void InitialFadeVScrollBar::setHeight(double height)
{
    UIComponent::setHeight(height);
    _track->setHeight(height);
}

void InitialFadeVScrollBar::updateThumb(double position, double maximum, double viewport)
{
    const double trackHeight = componentHeight();
    if (trackHeight <= 0 || viewport <= 0)
        return;
    const double content = viewport + std::max(0.0, maximum);
    // With a track and viewport of 400 and a maximum of 600, the content is 1000 and the thumb
    // 160. Pulled to -100, it shrinks by 40 to 120.
    double thumbHeight = trackHeight * viewport / content;
    // Pulled past either end, the thumb shrinks as the toolkit's does.
    if (position < 0)
        thumbHeight += position * trackHeight / content;
    else if (position > maximum)
        thumbHeight -= (position - maximum) * trackHeight / content;
    thumbHeight = std::clamp(thumbHeight, MobileVScrollButton::MIN_SIZE, trackHeight);
    const double free = trackHeight - thumbHeight;
    // Clamping holds the thumb at its end during a pull. Position 300 of 600 gives 0.5, so a thumb
    // of 160 in a track of 400 sits at 120.
    const double fraction = maximum > 0 ? std::clamp(position / maximum, 0.0, 1.0) : 0;
    _thumb->setHeight(thumbHeight);
    _thumb->setY(free * fraction);
}

} // namespace kestro
