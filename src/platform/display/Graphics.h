#pragma once

#include "ContentState.h"
#include "GraphicsCommand.h"

#include <QBrush>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QStringList>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace kestro {

// A recorded list of vector drawing commands, replayed when painted. The
// rules are the 2D runtime's: a line style applies to the segments drawn
// after it; a fill collects the segments and shapes drawn until endFill (or
// the next fill), closes them and is painted beneath its outlines; fills use
// the even-odd rule. Appending is amortised O(1), so a stroke may grow one
// point at a time.
class Graphics {
public:
    enum class Caps { None, Round, Square };
    enum class Joints { Round, Bevel, Miter };

    // Calls onChange whenever the list changes (the owner repaints). A line
    // that only continues the open stroke calls onAppend instead, when given
    // and when the stroke can be added onto a kept picture (see paintAdded).
    explicit Graphics(std::function<void()> onChange = {}, std::function<void()> onAppend = {});
    Graphics(const Graphics &) = delete;
    Graphics &operator=(const Graphics &) = delete;

    // A thickness of NaN (the default) means no line; 0 is a hairline of one device pixel.
    void lineStyle(double thickness = std::numeric_limits<double>::quiet_NaN(), quint32 color = 0, double alpha = 1,
                   Caps caps = Caps::Round, Joints joints = Joints::Round, double miterLimit = 3);
    void beginFill(quint32 color, double alpha = 1);
    // A linear gradient; stops are colours with alphas at ratios from 0 to 255,
    // spread over the box that createGradientBox makes.
    void beginGradientFill(const QVector<quint32> &colors, const QVector<double> &alphas, const QVector<int> &ratios,
                           const QTransform &matrix);
    void endFill();
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double controlX, double controlY, double anchorX, double anchorY);
    void drawRect(double x, double y, double width, double height);
    // Corners are ellipses of that width and height (height defaults to the width).
    void drawRoundRect(double x, double y, double width, double height, double ellipseWidth,
                       double ellipseHeight = std::numeric_limits<double>::quiet_NaN());
    void drawCircle(double x, double y, double radius);
    void drawEllipse(double x, double y, double width, double height);
    // Drops every command and the line style.
    void clear();

    // The gradient matrix for a box of that size at (tx, ty), turned by rotation radians.
    static QTransform createGradientBox(double width, double height, double rotation = 0, double tx = 0, double ty = 0);

    const std::vector<GraphicsCommand> &commands() const { return *_commands; }
    QStringList commandStrings() const;
    bool isEmpty() const { return _commands->empty(); }

    // The list as it is now, and whether the list holds exactly those
    // commands again, say after it was cleared and the same drawing recorded
    // anew. The state shares the commands it names: a list that only grows
    // copies nothing, a cleared one starts a list of its own.
    std::shared_ptr<const ContentState> state() const;
    bool isStill(const ContentState &state) const;
    // The rectangle when the list draws one filled rectangle and nothing else.
    std::optional<QRectF> filledRect() const;

    // Bounds of what the list draws, outlines included, in the owner's units.
    QRectF bounds() const;
    // The same without the outlines' widths: the box the drawn shapes trace.
    QRectF shapeBounds() const;
    // Whether a point lies on a fill (of any alpha) or an outline.
    bool hit(QPointF point) const;
    // Replays the list; with shapeOnly, every fill and line draws opaque.
    void paint(QPainter &painter, bool shapeOnly = false) const;
    // Builds the list and fills the caches that a path fills on its first
    // paint (its bounds, the paint engine's vector form), which it does
    // without a lock: called on the UI thread before several threads paint
    // the list at once. Two threads filling the vector form together
    // corrupt it, and a band of the frame then never ends.
    void readyForThreads() const;

    // Segments that continued the open stroke since the list last changed
    // otherwise (each one an onAppend).
    quint64 addedMark() const { return _added.size(); }
    // Draws the segments added after mark `since` onto image, a picture of
    // the list drawn by paint() through toImage, so that it shows what paint()
    // would now draw: each pixel keeps the larger coverage, so a stroke that
    // crosses itself does not darken where it overlaps, whatever its alpha.
    // False when the picture cannot be brought up to date this way.
    bool paintAdded(QImage &image, const QTransform &toImage, quint64 since) const;

private:
    struct Item {
        QPainterPath path;
        bool fill;
        QBrush brush;
        QPen pen;
        mutable QPainterPath outline;  // stroked shape of a line, built on the first hit test
        mutable bool outlineBuilt = false;
    };

    void append(GraphicsCommand command);
    // Continues the open stroke without a rebuild; false when it cannot.
    bool appendSegment(QPointF to);
    const std::vector<Item> &items() const;
    void build() const;

    struct State;

    std::shared_ptr<std::vector<GraphicsCommand>> _commands = std::make_shared<std::vector<GraphicsCommand>>();
    std::function<void()> _onChange;
    std::function<void()> _onAppend;
    mutable std::vector<Item> _items;
    mutable QRectF _bounds;
    mutable QRectF _shapeBounds;
    mutable bool _built = false;
    // Where the pen stands after the last command, and whether the last item
    // is the open stroke, round-capped and round-joined in one solid colour,
    // over nothing visible (so segments can be added pixel by pixel).
    mutable QPointF _pos;
    mutable bool _tailAddable = false;
    static constexpr size_t LEAD = 2;
    QPointF _addedFrom;
    std::vector<QPointF> _addedLead;  // up to LEAD points before _addedFrom on its run
    std::vector<QPointF> _added;
};

} // namespace kestro
