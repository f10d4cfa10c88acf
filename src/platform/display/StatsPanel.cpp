/*
 * Counts displayed frames against the clock and writes the rate, with a memory reading, into one
 * label on a dark plate. Each frame() adds to a running count; once more than a second has passed
 * it hands the rate to refresh(), which also asks the probe for the memory, and restart() then
 * opens the next counting window.
 */
#include "StatsPanel.h"

#include "TextField.h"
#include "platform/Clock.h"
#include "platform/Value.h"
#include "platform/device/ProcessMemory.h"

#include <cmath>

namespace kestro {

StatsPanel::StatsPanel(MemoryProbe probe) : _probe(probe ? std::move(probe) : MemoryProbe(&ProcessMemory::residentBytes))
{
    setName(QStringLiteral("Stats"));
    setMouseEnabled(false);
    setMouseChildren(false);
    graphics().beginFill(0x000022, 0.8);
    graphics().drawRect(0, 0, WIDTH, HEIGHT);
    graphics().endFill();

    _label = std::make_shared<TextField>();
    TextFormat format;
    format.size = 16;
    format.bold = true;
    format.color = 0x00FFFF;
    _label->setDefaultTextFormat(format);
    _label->setX(6);
    _label->setY(10);
    _label->setWidth(WIDTH - 12);
    _label->setHeight(HEIGHT - 20);
    addChild(_label);
    restart();
    refresh(0);
}

void StatsPanel::restart()
{
    _start = Clock::instance().now();
    _frames = 0;
}

void StatsPanel::frame()
{
    ++_frames;
    const double elapsed = (Clock::instance().now() - _start) / 1000.0;
    if (elapsed <= 1)
        return;
    // Rounds down to one decimal: 61 frames in 1.016 s are 60.039, shown as 60.
    refresh(std::floor(_frames / elapsed * 10) / 10);
    restart();
}

void StatsPanel::refresh(double fps)
{
    const qint64 bytes = _probe();
    // A negative reading shows as a dash; 157810688 bytes show as 150.5 MB.
    const QString memory = bytes < 0 ? QStringLiteral("-")
                                     : Value::numberToString(std::round(bytes / 1048576.0 * 10) / 10) + QStringLiteral(" MB");
    _label->setText(QStringLiteral("FPS %1   MEM %2").arg(Value::numberToString(fps), memory));
    // A larger figure widens the plate rather than being cut; it never
    // narrows again, so the plate does not jitter from second to second.
    const double needed = std::ceil(_label->textWidth()) + 2 * TextField::GUTTER + 12;
    if (needed > _plateWidth) {
        _plateWidth = needed;
        _label->setWidth(_plateWidth - 12);
        // The old rectangle has to go first, or the two translucent fills would overlap and
        // darken.
        graphics().clear();
        graphics().beginFill(0x000022, 0.8);
        graphics().drawRect(0, 0, _plateWidth, HEIGHT);
        graphics().endFill();
    }
}

QString StatsPanel::text() const
{
    return _label->text();
}

} // namespace kestro
