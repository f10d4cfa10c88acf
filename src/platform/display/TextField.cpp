#include "TextField.h"

#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

QFont fontOf(const TextFormat &f)
{
    QFont font(f.font);
    font.setPixelSize(std::max(1, int(std::lround(f.size))));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    return font;
}

QColor colorOf(quint32 rgb)
{
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

QTextCharFormat charFormatOf(const TextFormat &f)
{
    QTextCharFormat format;
    format.setFont(fontOf(f));
    format.setForeground(colorOf(f.color));
    return format;
}

} // namespace

TextField::TextField() = default;

void TextField::changed()
{
    m_laidOut = false;
    invalidateContent();
}

void TextField::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    m_ranges.clear();
    changed();
}

void TextField::setDefaultTextFormat(const TextFormat &format)
{
    m_format = format;
    m_ranges.clear();
    changed();
}

void TextField::setTextFormat(const TextFormat &format, int begin, int end)
{
    begin = std::clamp(begin, 0, int(m_text.size()));
    end = std::clamp(end, begin, int(m_text.size()));
    if (begin == end)
        return;
    m_ranges.push_back({format, begin, end});
    changed();
}

void TextField::setWordWrap(bool wrap)
{
    if (m_wordWrap != wrap) {
        m_wordWrap = wrap;
        changed();
    }
}

void TextField::setMultiline(bool multiline)
{
    if (m_multiline != multiline) {
        m_multiline = multiline;
        changed();
    }
}

void TextField::setAutoSize(bool autoSize)
{
    if (m_autoSize != autoSize) {
        m_autoSize = autoSize;
        changed();
    }
}

void TextField::setWidth(double width)
{
    if (!std::isfinite(width) || width < 0 || width == m_boxWidth)
        return;
    m_boxWidth = width;
    changed();
}

void TextField::setHeight(double height)
{
    if (!std::isfinite(height) || height < 0 || height == m_boxHeight)
        return;
    m_boxHeight = height;
    changed();
}

double TextField::boxHeight() const
{
    return m_autoSize ? textHeight() + 2 * GUTTER : m_boxHeight;
}

void TextField::layout() const
{
    if (m_laidOut)
        return;
    QString shown = m_text;
    // QTextLayout breaks lines only at line separators; a single-line field shows one line.
    const QChar breakWith = m_multiline ? QChar(QChar::LineSeparator) : QChar(QLatin1Char(' '));
    for (QChar &c : shown)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = breakWith;
    m_layout.clearLayout();
    m_layout.setText(shown);
    m_layout.setFont(fontOf(m_format));

    // Later ranges win over earlier ones, character by character.
    QList<QTextLayout::FormatRange> formats;
    if (!shown.isEmpty()) {
        std::vector<int> owner(size_t(shown.size()), -1);
        for (size_t r = 0; r < m_ranges.size(); ++r)
            for (int i = m_ranges[r].begin; i < std::min(m_ranges[r].end, int(shown.size())); ++i)
                owner[size_t(i)] = int(r);
        int start = 0;
        for (int i = 1; i <= int(shown.size()); ++i) {
            if (i == int(shown.size()) || owner[size_t(i)] != owner[size_t(start)]) {
                const int o = owner[size_t(start)];
                formats.append({start, i - start, charFormatOf(o < 0 ? m_format : m_ranges[size_t(o)].format)});
                start = i;
            }
        }
    }
    m_layout.setFormats(formats);

    QTextOption option;
    static const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
    option.setAlignment(aligns[int(m_format.align)]);
    option.setWrapMode(m_wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    m_layout.setTextOption(option);

    const double lineWidth = std::max(0.0, m_boxWidth - 2 * GUTTER);
    double y = 0;
    double widest = 0;
    int count = 0;
    m_layout.beginLayout();
    for (;;) {
        QTextLine line = m_layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        if (count > 0)
            y += m_format.leading;
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
        ++count;
    }
    m_layout.endLayout();
    m_textWidth = widest;
    m_textHeight = shown.isEmpty() ? 0 : y;
    m_laidOut = true;
}

double TextField::textWidth() const
{
    layout();
    return m_textWidth;
}

double TextField::textHeight() const
{
    layout();
    return m_textHeight;
}

int TextField::numLines() const
{
    layout();
    return std::max(1, m_layout.lineCount());
}

std::vector<double> TextField::lineHeights() const
{
    layout();
    std::vector<double> heights;
    for (int i = 0; i < m_layout.lineCount(); ++i)
        heights.push_back(m_layout.lineAt(i).height() + (i + 1 < m_layout.lineCount() ? m_format.leading : 0));
    return heights;
}

QRectF TextField::contentBounds() const
{
    return QRectF(0, 0, m_boxWidth, boxHeight());
}

void TextField::paintContent(QPainter &painter, bool shapeOnly) const
{
    layout();
    if (m_text.isEmpty())
        return;
    painter.save();
    painter.setClipRect(contentBounds(), Qt::IntersectClip);
    painter.setPen(shapeOnly ? QColor(Qt::black) : colorOf(m_format.color));
    m_layout.draw(&painter, QPointF(GUTTER, GUTTER));
    painter.restore();
}

} // namespace kestro
