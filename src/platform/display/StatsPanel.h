#pragma once

#include "Sprite.h"

#include <functional>
#include <memory>

namespace kestro {

class TextField;

// The debug overlay's frame-rate and memory panel: a small dark plate that
// shows the frames per second and the memory in use, refreshed once a second
// from the frames it is told about.
class StatsPanel : public Sprite {
public:
    using MemoryProbe = std::function<qint64()>;

    // The probe reports resident bytes (or -1 when unknown).
    explicit StatsPanel(MemoryProbe probe = {});

    // One displayed frame; the text changes once more than a second has passed.
    void frame();
    // Starts the count afresh (the panel was hidden meanwhile).
    void restart();
    QString text() const;

    // The plate's narrowest width; it grows to fit a longer reading.
    static constexpr double WIDTH = 220;
    static constexpr double HEIGHT = 44;

private:
    void refresh(double fps);

    MemoryProbe _probe;
    std::shared_ptr<TextField> _label;
    double _plateWidth = WIDTH;
    qint64 _start = 0;
    int _frames = 0;
};

} // namespace kestro
