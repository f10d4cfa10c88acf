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

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    void appendText(const QString &text) { setText(m_text + text); }

    // The format of the whole text and of text set later; it drops ranges set before.
    const TextFormat &defaultTextFormat() const { return m_format; }
    void setDefaultTextFormat(const TextFormat &format);
    // A format for the characters from begin up to (not including) end.
    void setTextFormat(const TextFormat &format, int begin, int end);

    bool wordWrap() const { return m_wordWrap; }
    void setWordWrap(bool wrap);
    bool multiline() const { return m_multiline; }
    void setMultiline(bool multiline);
    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool autoSize);

    double boxWidth() const { return m_boxWidth; }
    double boxHeight() const;
    void setWidth(double width) override;
    void setHeight(double height) override;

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

    QString m_text;
    TextFormat m_format;
    std::vector<Range> m_ranges;
    bool m_wordWrap = false;
    bool m_multiline = false;
    bool m_autoSize = false;
    double m_boxWidth = 100;
    double m_boxHeight = 100;
    mutable QTextLayout m_layout;
    mutable bool m_laidOut = false;
    mutable double m_textWidth = 0;
    mutable double m_textHeight = 0;
};

} // namespace kestro
