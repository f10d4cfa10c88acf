/*
 * Builds a ring of dim ticks and lights them in turn from a chain of one-shot timers. Each firing
 * brightens one tick, whose own fade dims it again, and then arms the next timer. A change of
 * size, tick count, width or colour rebuilds the ring, while a new speed keeps the ticks and
 * restarts only the timing.
 */
#include "Spinner.h"

#include "Tick.h"
#include "platform/display/DisplayEvent.h"

#include <cmath>

namespace kestro {

Spinner::Spinner()
{
    redraw();
    // Only the spinner's own first arrival counts, so putting it on the display again does not
    // restart one that its owner stopped.
    addEventListener(QLatin1String(DisplayEvent::ADDED), [this](Event &event) {
        if (event.target() != this || _created)
            return;
        _created = true;
        if (autoPlay)
            play();
    });
}

Spinner::~Spinner()
{
    Clock::instance().cancel(_timer);
}

void Spinner::redraw()
{
    const bool wasPlaying = _isPlaying;
    stop();
    for (const auto &tick : _ticks)
        removeChild(tick.get());
    _ticks.clear();
    const double r = _size / 2;
    const double step = 2 * M_PI / _numTicks;
    const double w = _tickWidth == -1 ? _size / 10 : _tickWidth;
    // The inner end of a tick, measured from the centre: 12 ticks of width 3 give 14 * 3 / 6.28,
    // about 6.7, so at size 30 each runs from 6.7 to 12.
    const double d = (_numTicks + 2) * w / (2 * M_PI);
    for (int i = 0; i < _numTicks; ++i) {
        const double a = i * step;
        auto tick = std::make_shared<Tick>(r + std::sin(a) * d, r - std::cos(a) * d, r + std::sin(a) * (r - w),
                                           r - std::cos(a) * (r - w), int(w), _tickColor);
        tick->setAlpha(0.1);
        addChild(tick);
        _ticks.push_back(tick);
    }
    if (wasPlaying)
        play();
}

void Spinner::play()
{
    if (_isPlaying)
        return;
    _isPlaying = true;
    _startedAt = Clock::instance().now();
    _count = 0;
    schedule();
}

void Spinner::schedule()
{
    // Firings fall at whole multiples of the period from the start, so that a
    // period of 83.3 ms does not drift to 83.
    const qint64 due = _startedAt + qint64(std::llround((_count + 1) * period()));
    // After a late firing the due time may already be past; a wait of 1 ms then lets the ring
    // catch up.
    const int wait = int(std::max<qint64>(1, due - Clock::instance().now()));
    _timer = Clock::instance().start(wait, false, [this] { fire(); }, watch());
}

void Spinner::fire()
{
    _timer = 0;
    ++_count;
    // The count is raised first, so a fresh turn starts with tick 1, and tick 0 comes last.
    const int index = _count % _numTicks;
    if (index < int(_ticks.size()))
        _ticks[size_t(index)]->fade(fadeSpeed == 1 ? _speed * 6 / 10 : fadeSpeed);
    schedule();
}

void Spinner::stop()
{
    if (_timer)
        Clock::instance().cancel(_timer);
    _timer = 0;
    _isPlaying = false;
}

void Spinner::setSize(double size)
{
    if (size == _size)
        return;
    _size = size;
    redraw();
}

void Spinner::setNumTicks(int count)
{
    if (count == _numTicks || count < 1)
        return;
    _numTicks = count;
    redraw();
}

void Spinner::setTickWidth(double width)
{
    if (width == _tickWidth)
        return;
    _tickWidth = width;
    redraw();
}

void Spinner::setSpeed(int ms)
{
    if (ms == _speed || ms < 1)
        return;
    _speed = ms;
    // A stopped spinner stays stopped; a playing one takes the new period from now.
    if (_isPlaying) {
        stop();
        play();
    }
}

void Spinner::setTickColor(quint32 colour)
{
    if (colour == _tickColor)
        return;
    _tickColor = colour;
    redraw();
}

} // namespace kestro
