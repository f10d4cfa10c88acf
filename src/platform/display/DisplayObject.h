#pragma once

#include "ContentState.h"
#include "DropShadowFilter.h"
#include "platform/EventDispatcher.h"
#include "platform/Lifetime.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace kestro {

class DisplayObjectContainer;
class Stage;

// A node of the retained display list. Geometry follows the 2D runtime the
// drawings were made for: x and y place the object's origin in its parent,
// it is scaled about that origin and turned clockwise by rotation degrees.
// width and height are the bounds of what it draws (its own picture and its
// children) in its parent's units; setting them sets scaleX and scaleY.
// Objects are held by std::shared_ptr; a parent owns its children.
class DisplayObject : public EventDispatcher, public std::enable_shared_from_this<DisplayObject> {
public:
    DisplayObject();
    ~DisplayObject() override;

    const QString &name() const { return _name; }
    void setName(const QString &name);

    DisplayObjectContainer *parent() const { return _parent; }
    // The stage this object is shown on, or null when it is not on one.
    Stage *stage() const;
    // The topmost ancestor (this object when it has no parent).
    DisplayObject *root();

    double x() const { return _x; }
    double y() const { return _y; }
    double scaleX() const { return _scaleX; }
    double scaleY() const { return _scaleY; }
    double rotation() const { return _rotation; }
    // Values that are not finite numbers are ignored (the old one stays).
    void setX(double x);
    void setY(double y);
    void setPosition(double x, double y);
    void setScaleX(double s);
    void setScaleY(double s);
    void setScale(double s);
    // Degrees; stored normalised to (-180, 180] as the runtime reads it back.
    void setRotation(double degrees);

    // Stored as given, so that fades may run past 1 and wait for it; painting clamps to [0, 1].
    double alpha() const { return _alpha; }
    void setAlpha(double alpha);
    double effectiveAlpha() const;

    bool visible() const { return _visible; }
    void setVisible(bool visible);

    // Whether presses may target this object; a container's mouseChildren
    // says whether they may target its children.
    bool mouseEnabled() const { return _mouseEnabled; }
    void setMouseEnabled(bool enabled) { _mouseEnabled = enabled; }
    // Objects that cannot take presses themselves (shapes, bitmaps) pass them to their parent.
    virtual bool isInteractive() const { return true; }

    // The object whose drawn shape clips this one; it is not painted on its own while it masks.
    const std::shared_ptr<DisplayObject> &mask() const { return _mask; }
    void setMask(std::shared_ptr<DisplayObject> mask);
    bool isMasking() const { return _maskedBy != nullptr; }

    const std::optional<DropShadowFilter> &dropShadow() const { return _dropShadow; }
    void setDropShadow(std::optional<DropShadowFilter> shadow);

    // While held, the object and everything under it are shown as one
    // picture of them, taken at the scale they were first shown at once held
    // and then only moved, scaled and turned with the object, however its own
    // place or anything above it changes: a zoom or a pan that runs for many
    // frames composites that one picture instead of every picture under it,
    // each sampled anew. A change under the object takes the picture again.
    // Letting go shows the object as it is painted unheld, at once.
    bool isHeldAsPicture() const { return _held; }
    void setHeldAsPicture(bool held);

    // Bounds of the drawn content in the parent's units.
    double width() const;
    double height() const;
    virtual void setWidth(double width);
    virtual void setHeight(double height);

    // From this object's units to its parent's.
    QTransform transformMatrix() const;
    // Takes position, scale and rotation from a matrix without skew.
    void setTransformMatrix(const QTransform &matrix);
    // From this object's units to the root's parent's (global, window) units.
    QTransform concatenatedMatrix() const;
    // From this object's units to an ancestor's units (that ancestor's own transform not applied).
    QTransform matrixTo(const DisplayObject *ancestor) const;

    QPointF localToGlobal(QPointF local) const;
    QPointF globalToLocal(QPointF global) const;

    // Bounds of the drawn content in the target's units; null means global units.
    QRectF getBounds(const DisplayObject *targetSpace) const;
    // As getBounds, but the box the shapes trace: outline widths left out.
    QRectF getRect(const DisplayObject *targetSpace) const;
    // The bounds in this object's own units.
    QRectF localBounds() const { return getBounds(this); }

    // Whether a global point lies on this object: on its drawn shape (fills of
    // any alpha and strokes) with shapeFlag, within its bounds without.
    bool hitTestPoint(double globalX, double globalY, bool shapeFlag = false) const;
    bool hitTestPoint(QPointF global, bool shapeFlag = false) const { return hitTestPoint(global.x(), global.y(), shapeFlag); }

    // Sends the event here; a bubbling event then goes up the ancestors, in the
    // chain they formed when it was sent, until a listener stops it.
    bool dispatchEvent(Event &event);
    bool dispatchEvent(Event &&event) { return dispatchEvent(static_cast<Event &>(event)); }
    bool dispatchEvent(const QString &type);
    bool willTrigger(const QString &type) const override;

    // Owners of timers and tweens on this object watch this.
    Lifetime::Watch watch() const { return _lifetime.watch(); }

    // Whether something under this object changed since it was last painted.
    bool isDirty() const { return _dirty; }
    // Goes up whenever this object, anything under it or its mask changes
    // (place, look, name, content, children), painted or not: whoever keeps
    // what it last applied to an object knows from it whether that still holds.
    quint64 revision() const { return _revision; }
    // How often this object's own picture was drawn (stroked), for tests and diagnostics.
    int contentPaintCount() const { return _contentPaints; }

    // Own content, in this object's units, for subclasses that draw.
    virtual QRectF contentBounds() const { return {}; }
    // The content's box without outline widths; the same as its bounds where nothing is outlined.
    virtual QRectF contentRect() const { return contentBounds(); }
    virtual bool contentHit(QPointF local) const;
    // Draws the own content; with shapeOnly, fills and strokes draw opaque
    // whatever their alpha (masks clip by shape).
    virtual void paintContent(QPainter &painter, bool shapeOnly) const;
    // Whether the own content is worth keeping as a bitmap between paints.
    virtual bool cachesContent() const { return true; }
    // Whether paintContent may run off the UI thread, on several threads at
    // once (each painting its band of a frame): true where painting only
    // reads what is already built. Text, laid out on the UI thread, says no.
    virtual bool paintsConcurrently() const { return false; }
    // Run on the UI thread before paintContent runs on several threads at
    // once: fills what a first paint would fill lazily.
    virtual void readyForConcurrentPaint() const {}
    // Content that only grew since its picture was kept (a live stroke) is
    // added onto that picture instead of drawn again: contentMark() counts
    // the additions since the last full change, and paintAddedContent draws
    // those after `since` onto image, whose pixels map from local units by
    // toImage. False when it cannot; the picture is then drawn in full.
    virtual quint64 contentMark() const { return 0; }
    virtual bool paintAddedContent(QImage &, const QTransform &, quint64) const { return false; }
    // The own content as it is now, and whether it is still (or again) what
    // such a state recorded: a picture drawn from it then still holds. None
    // (and never the same) for objects that do not tell.
    virtual std::shared_ptr<const ContentState> contentState() const { return {}; }
    virtual bool contentStillIs(const ContentState &) const { return false; }
    // The rectangle, in this object's units, when its own content is one
    // filled rectangle and nothing else (a background, a clip shape).
    virtual std::optional<QRectF> filledRect() const { return std::nullopt; }

    virtual DisplayObjectContainer *asContainer() { return nullptr; }
    virtual const DisplayObjectContainer *asContainer() const { return nullptr; }

protected:
    // Marks this object and its ancestors (and whom it masks) for a repaint.
    void invalidate();
    // The own content changed: the cached picture is stale.
    void invalidateContent();
    // A change that shows nowhere (a declared size) still counts as one.
    void noteChange();

private:
    friend class DisplayObjectContainer;
    friend class Renderer;
    friend struct RenderAccess;
    friend class Stage;

    void unionBounds(QRectF &bounds, bool &any, const QTransform &toTarget, bool outlines = true) const;
    QRectF boundsIn(const DisplayObject *targetSpace, bool outlines) const;
    bool hitShape(QPointF global) const;
    void clearDirty();

    struct ContentCache {
        QImage image;
        QRectF rect;  // local units covered by the image
        qreal scale = 0;
        quint64 version = 0;
        quint64 mark = 0;  // contentMark() the picture holds
        std::shared_ptr<const ContentState> state;  // the content the picture shows, when told
        // Looked at for pictures of one filled rectangle: no pixel drawn at
        // all, or the pixels (of the image) that are fully opaque.
        bool blank = false;
        QRect opaque;
    };

    // The picture shown while held: what it shows (the own content's version
    // and each child with its revision), the local area and the scale it covers.
    struct HeldPicture {
        QImage image;
        QRectF rect;
        qreal scale = 0;
        quint64 version = 0;
        std::vector<std::pair<const DisplayObject *, quint64>> children;
    };

    QString _name;
    DisplayObjectContainer *_parent = nullptr;
    double _x = 0;
    double _y = 0;
    double _scaleX = 1;
    double _scaleY = 1;
    double _rotation = 0;
    double _alpha = 1;
    bool _visible = true;
    bool _mouseEnabled = true;
    bool _dirty = true;
    bool _isStage = false;
    bool _removing = false;  // its parent is telling listeners it is about to leave
    std::shared_ptr<DisplayObject> _mask;
    DisplayObject *_maskedBy = nullptr;
    std::optional<DropShadowFilter> _dropShadow;
    quint64 _contentVersion = 1;
    quint64 _revision = 0;
    mutable ContentCache _cache;
    bool _held = false;
    mutable HeldPicture _heldPicture;
    mutable int _contentPaints = 0;
    Lifetime _lifetime;
};

} // namespace kestro
