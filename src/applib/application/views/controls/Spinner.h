#pragma once

#include "applib/application/views/UIComponent.h"
#include "platform/Clock.h"

#include <vector>

namespace kestro {

class Tick;

// The busy indicator: a ring of ticks lit one after another clockwise, each
// fading as the next lights. The ring is drawn from size whatever the
// spinner's own box and scale.
class Spinner : public UIComponent {
public:
    Spinner();
    ~Spinner() override;

    void play();
    void stop();
    bool isPlaying() const { return _isPlaying; }

    double size() const { return _size; }
    void setSize(double size);
    using UIComponent::setSize;
    int numTicks() const { return _numTicks; }
    void setNumTicks(int count);
    double tickWidth() const { return _tickWidth; }
    void setTickWidth(double width);
    int speed() const { return _speed; }
    void setSpeed(int ms);
    // The style "tickColor".
    quint32 tickColor() const { return _tickColor; }
    void setTickColor(quint32 colour);

    int fadeSpeed = 600;
    bool autoPlay = true;

    const std::vector<std::shared_ptr<Tick>> &ticks() const { return _ticks; }
    // The period between two lit ticks, in ms.
    double period() const { return double(_speed) / _numTicks; }

private:
    void redraw();
    void schedule();
    void fire();

    int _numTicks = 12;
    double _size = 30;
    double _tickWidth = 3;
    int _speed = 1000;
    quint32 _tickColor = 0x000000;
    bool _isPlaying = false;
    std::vector<std::shared_ptr<Tick>> _ticks;
    Clock::TimerId _timer = 0;
    qint64 _startedAt = 0;
    int _count = 0;
    bool _created = false;
};

} // namespace kestro
