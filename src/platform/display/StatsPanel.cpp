#include "StatsPanel.h"

#include "TextField.h"
#include "platform/Clock.h"
#include "platform/Value.h"
#include "platform/device/ProcessMemory.h"

#include <cmath>

namespace kestro {

StatsPanel::StatsPanel(MemoryProbe probe) : m_probe(probe ? std::move(probe) : MemoryProbe(&ProcessMemory::residentBytes))
{
    setName(QStringLiteral("Stats"));
    setMouseEnabled(false);
    setMouseChildren(false);
    graphics().beginFill(0x000022, 0.8);
    graphics().drawRect(0, 0, WIDTH, HEIGHT);
    graphics().endFill();

    m_label = std::make_shared<TextField>();
    TextFormat format;
    format.size = 16;
    format.bold = true;
    format.color = 0x00FFFF;
    m_label->setDefaultTextFormat(format);
    m_label->setX(6);
    m_label->setY(10);
    m_label->setWidth(WIDTH - 12);
    m_label->setHeight(HEIGHT - 20);
    addChild(m_label);
    restart();
    refresh(0);
}

void StatsPanel::restart()
{
    m_start = Clock::instance().now();
    m_frames = 0;
}

void StatsPanel::frame()
{
    ++m_frames;
    const double elapsed = (Clock::instance().now() - m_start) / 1000.0;
    if (elapsed <= 1)
        return;
    refresh(std::floor(m_frames / elapsed * 10) / 10);
    restart();
}

void StatsPanel::refresh(double fps)
{
    const qint64 bytes = m_probe();
    const QString memory = bytes < 0 ? QStringLiteral("-")
                                     : Value::numberToString(std::round(bytes / 1048576.0 * 10) / 10) + QStringLiteral(" MB");
    m_label->setText(QStringLiteral("FPS %1   MEM %2").arg(Value::numberToString(fps), memory));
    // A larger figure widens the plate rather than being cut; it never
    // narrows again, so the plate does not jitter from second to second.
    const double needed = std::ceil(m_label->textWidth()) + 2 * TextField::GUTTER + 12;
    if (needed > _plateWidth) {
        _plateWidth = needed;
        m_label->setWidth(_plateWidth - 12);
        graphics().clear();
        graphics().beginFill(0x000022, 0.8);
        graphics().drawRect(0, 0, _plateWidth, HEIGHT);
        graphics().endFill();
    }
}

QString StatsPanel::text() const
{
    return m_label->text();
}

} // namespace kestro
