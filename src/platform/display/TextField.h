#pragma once

#include "DisplayObject.h"
#include "TextFormat.h"

#include <QTextLayout>

#include <vector>

namespace kestro {

// Text laid out with QTextLayout inside a box (100 by 100 until sized), two
// pixels of gutter on every side as the runtime has. Setting width or height
// sizes the box rather than scaling the field. With word wrap, lines break at
// the box width less the gutters; a field that is not multiline shows its
// text on one line. With autoSize the box height follows the text.
class TextField : public DisplayObject {
public:
    static constexpr double GUTTER = 2;

    TextField();

    const QString &text() const { return _text; }
    void setText(const QString &text);
    void appendText(const QString &text) { setText(_text + text); }

    // The format of the whole text and of text set later; it drops ranges set before.
    const TextFormat &defaultTextFormat() const { return _format; }
    void setDefaultTextFormat(const TextFormat &format);
    // A format for the characters from begin up to (not including) end.
    void setTextFormat(const TextFormat &format, int begin, int end);

    bool wordWrap() const { return _wordWrap; }
    void setWordWrap(bool wrap);
    bool multiline() const { return _multiline; }
    void setMultiline(bool multiline);
    bool autoSize() const { return _autoSize; }
    void setAutoSize(bool autoSize);

    double boxWidth() const { return _boxWidth; }
    double boxHeight() const;
    void setWidth(double width) override;
    void setHeight(double height) override;

    // Brings the size of the default format down, never below smallest,
    // until the widest line fits width (a label laid out for the design's
    // width shown on a narrower screen); drops ranges as setDefaultTextFormat does.
    void shrinkToFit(double width, double smallest);

    // The laid-out text's size, gutters excluded.
    double textWidth() const;
    double textHeight() const;
    int numLines() const;
    // Each line's height (ascent, descent and leading), top line first.
    std::vector<double> lineHeights() const;

    QRectF contentBounds() const override;
    bool contentHit(QPointF local) const override { return contentBounds().contains(local); }
    void paintContent(QPainter &painter, bool shapeOnly) const override;

private:
    struct Range {
        TextFormat format;
        int begin;
        int end;
    };

    void changed();
    void layout() const;

    QString _text;
    TextFormat _format;
    std::vector<Range> _ranges;
    bool _wordWrap = false;
    bool _multiline = false;
    bool _autoSize = false;
    double _boxWidth = 100;
    double _boxHeight = 100;
    mutable QTextLayout _layout;
    mutable bool _laidOut = false;
    mutable double _textWidth = 0;
    mutable double _textHeight = 0;
};

} // namespace kestro
