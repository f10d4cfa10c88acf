/*
 * Breaks text into lines with QTextLayout, measures them and paints them inside a box. The setters
 * store a value and call changed(), which marks the layout stale; layout() does the work later,
 * when a measurement or a paint asks for it, and keeps the result until the next change.
 * Characters that no range covers take the default format.
 */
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
    // A pixel size must be above zero, so 0.3, which rounds to 0, becomes 1.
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
    _laidOut = false;
    invalidateContent();
}

void TextField::setText(const QString &text)
{
    if (_text == text)
        return;
    _text = text;
    // Ranges are positions in the old text, so they go with it. Setting an equal text returns
    // earlier and keeps them.
    _ranges.clear();
    changed();
}

void TextField::setDefaultTextFormat(const TextFormat &format)
{
    _format = format;
    _ranges.clear();
    changed();
}

void TextField::shrinkToFit(double width, double smallest)
{
    TextFormat format = _format;
    // The width follows the size nearly in proportion: one step lands on it
    // or just past, and any further step takes at least a point off.
    while (width > 0 && textWidth() > width && format.size > smallest) {
        // A size of 20 that measures 150 for a width of 100 gives floor(20 * 100 / 150) = 13. At
        // smallest the loop ends even if the text is still too wide.
        format.size = std::max(smallest, std::min(format.size - 1, std::floor(format.size * width / textWidth())));
        setDefaultTextFormat(format);
    }
}

void TextField::setTextFormat(const TextFormat &format, int begin, int end)
{
    // In a text of 10 characters, 3 to 50 becomes 3 to 10, while 7 to 4 becomes an empty range and
    // is ignored.
    begin = std::clamp(begin, 0, int(_text.size()));
    end = std::clamp(end, begin, int(_text.size()));
    if (begin == end)
        return;
    _ranges.push_back({format, begin, end});
    changed();
}

void TextField::setWordWrap(bool wrap)
{
    if (_wordWrap != wrap) {
        _wordWrap = wrap;
        changed();
    }
}

void TextField::setMultiline(bool multiline)
{
    if (_multiline != multiline) {
        _multiline = multiline;
        changed();
    }
}

void TextField::setAutoSize(bool autoSize)
{
    if (_autoSize != autoSize) {
        _autoSize = autoSize;
        changed();
    }
}

void TextField::setWidth(double width)
{
    if (!std::isfinite(width) || width < 0 || width == _boxWidth)
        return;
    _boxWidth = width;
    changed();
}

void TextField::setHeight(double height)
{
    if (!std::isfinite(height) || height < 0 || height == _boxHeight)
        return;
    _boxHeight = height;
    changed();
}

double TextField::boxHeight() const
{
    // With autoSize this may run the layout; an empty text leaves just the two gutters, 4.
    return _autoSize ? textHeight() + 2 * GUTTER : _boxHeight;
}

void TextField::layout() const
{
    if (_laidOut)
        return;
    QString shown = _text;
    // QTextLayout breaks lines only at line separators; a single-line field shows one line.
    const QChar breakWith = _multiline ? QChar(QChar::LineSeparator) : QChar(QLatin1Char(' '));
    // Breaks are replaced one for one, so the positions held in _ranges still match.
    for (QChar &c : shown)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = breakWith;
    _layout.clearLayout();
    _layout.setText(shown);
    _layout.setFont(fontOf(_format));

    // Later ranges win over earlier ones, character by character.
    QList<QTextLayout::FormatRange> formats;
    if (!shown.isEmpty()) {
        // Holds for each character the index of the last range that covers it, or -1 for the
        // default format. Ranges 0 to 6 and 4 to 8 on ten characters give the runs 0 to 4, 4 to 8
        // and 8 to 10.
        std::vector<int> owner(size_t(shown.size()), -1);
        for (size_t r = 0; r < _ranges.size(); ++r)
            for (int i = _ranges[r].begin; i < std::min(_ranges[r].end, int(shown.size())); ++i)
                owner[size_t(i)] = int(r);
        int start = 0;
        // Goes one past the last character so that the final run is closed too.
        for (int i = 1; i <= int(shown.size()); ++i) {
            if (i == int(shown.size()) || owner[size_t(i)] != owner[size_t(start)]) {
                const int o = owner[size_t(start)];
                formats.append({start, i - start, charFormatOf(o < 0 ? _format : _ranges[size_t(o)].format)});
                start = i;
            }
        }
    }
    _layout.setFormats(formats);

    QTextOption option;
    static const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
    option.setAlignment(aligns[int(_format.align)]);
    option.setWrapMode(_wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    _layout.setTextOption(option);

    const double lineWidth = std::max(0.0, _boxWidth - 2 * GUTTER);
    double y = 0;
    double widest = 0;
    int count = 0;
    _layout.beginLayout();
    for (;;) {
        QTextLine line = _layout.createLine();
        if (!line.isValid())
            break;
        // The width comes first: it decides which text lands on the line, and so its height and
        // natural width.
        line.setLineWidth(lineWidth);
        if (count > 0)
            y += _format.leading;
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
        ++count;
    }
    _layout.endLayout();
    _textWidth = widest;
    // An empty text has no height, though numLines() still reports one line.
    _textHeight = shown.isEmpty() ? 0 : y;
    _laidOut = true;
}

double TextField::textWidth() const
{
    layout();
    return _textWidth;
}

double TextField::textHeight() const
{
    layout();
    return _textHeight;
}

int TextField::numLines() const
{
    layout();
    return std::max(1, _layout.lineCount());
}

std::vector<double> TextField::lineHeights() const
{
    layout();
    std::vector<double> heights;
    // The last line gets no leading, as in layout(): three lines of 15 with a leading of 2 come to
    // 49.
    for (int i = 0; i < _layout.lineCount(); ++i)
        heights.push_back(_layout.lineAt(i).height() + (i + 1 < _layout.lineCount() ? _format.leading : 0));
    return heights;
}

QRectF TextField::contentBounds() const
{
    return QRectF(0, 0, _boxWidth, boxHeight());
}

void TextField::paintContent(QPainter &painter, bool shapeOnly) const
{
    layout();
    if (_text.isEmpty())
        return;
    painter.save();
    // Text that overflows the box is cut off; intersecting keeps a clip the painter already has.
    painter.setClipRect(contentBounds(), Qt::IntersectClip);
    painter.setPen(shapeOnly ? QColor(Qt::black) : colorOf(_format.color));
    _layout.draw(&painter, QPointF(GUTTER, GUTTER));
    painter.restore();
}

} // namespace kestro
