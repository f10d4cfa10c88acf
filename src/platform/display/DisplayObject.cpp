/*
 * Gives display objects their transform, bounds, hit testing, event bubbling and change tracking.
 * Parent links drive most of it: matrices are multiplied on the way up, bubbling events follow the
 * same chain, and bounds and shape tests go down through a container's children. Setters that
 * alter the picture call invalidate(), which marks this object and its ancestors dirty and raises
 * their revisions; clearDirty() takes the marks off downwards. A mask adds a second link, shared
 * ownership one way and a raw pointer back, so both ends must change together.
 */
#include "DisplayObject.h"

#include "DisplayEvent.h"
#include "DisplayObjectContainer.h"
#include "Stage.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace kestro {

DisplayObject *DisplayEvent::targetObject() const
{
    return dynamic_cast<DisplayObject *>(target());
}

DisplayObject *DisplayEvent::currentTargetObject() const
{
    return dynamic_cast<DisplayObject *>(currentTarget());
}

DisplayObject::DisplayObject() = default;

DisplayObject::~DisplayObject()
{
    // The mask is shared and can outlive this object, while its link back is a raw pointer that
    // would then dangle.
    if (_mask)
        _mask->_maskedBy = nullptr;
}

void DisplayObject::setName(const QString &name)
{
    if (_name == name)
        return;
    _name = name;
    // A name draws nothing, so revisions rise up the chain without marking it dirty.
    noteChange();
}

Stage *DisplayObject::stage() const
{
    const DisplayObject *p = this;
    while (p->_parent)
        p = p->_parent;
    return p->_isStage ? static_cast<Stage *>(const_cast<DisplayObject *>(p)) : nullptr;
}

DisplayObject *DisplayObject::root()
{
    DisplayObject *p = this;
    while (p->_parent)
        p = p->_parent;
    return p;
}

// Place and scale come from stored data and scripts: a value that is not a
// finite number (a text read as a number) is kept out of the transform, as
// a turn already is, so that no bounds or layer size is computed from it.
void DisplayObject::setX(double x)
{
    if (std::isfinite(x) && _x != x) {
        _x = x;
        invalidate();
    }
}

void DisplayObject::setY(double y)
{
    if (std::isfinite(y) && _y != y) {
        _y = y;
        invalidate();
    }
}

void DisplayObject::setPosition(double x, double y)
{
    if (!std::isfinite(x))
        x = _x;
    if (!std::isfinite(y))
        y = _y;
    if (_x != x || _y != y) {
        _x = x;
        _y = y;
        invalidate();
    }
}

void DisplayObject::setScaleX(double s)
{
    if (std::isfinite(s) && _scaleX != s) {
        _scaleX = s;
        invalidate();
    }
}

void DisplayObject::setScaleY(double s)
{
    if (std::isfinite(s) && _scaleY != s) {
        _scaleY = s;
        invalidate();
    }
}

void DisplayObject::setScale(double s)
{
    if (std::isfinite(s) && (_scaleX != s || _scaleY != s)) {
        _scaleX = _scaleY = s;
        invalidate();
    }
}

void DisplayObject::setRotation(double degrees)
{
    if (!std::isfinite(degrees))
        return;
    // Keeps the angle above -180 and up to 180: 270 becomes -90, 540 becomes 180, and -180 becomes
    // 180.
    double r = std::fmod(degrees, 360.0);
    if (r > 180)
        r -= 360;
    else if (r <= -180)
        r += 360;
    if (_rotation != r) {
        _rotation = r;
        invalidate();
    }
}

void DisplayObject::setAlpha(double alpha)
{
    if (_alpha != alpha) {
        const double before = effectiveAlpha();
        _alpha = alpha;
        // Past 1 (or below 0) nothing on screen changes.
        if (effectiveAlpha() != before)
            invalidate();
    }
}

double DisplayObject::effectiveAlpha() const
{
    // std::clamp would hand NaN back, since its comparisons with it are false.
    if (std::isnan(_alpha))
        return 0;
    return std::clamp(_alpha, 0.0, 1.0);
}

void DisplayObject::setVisible(bool visible)
{
    if (_visible != visible) {
        _visible = visible;
        invalidate();
    }
}

void DisplayObject::setMask(std::shared_ptr<DisplayObject> mask)
{
    if (mask.get() == this)
        throw std::invalid_argument("an object cannot mask itself");
    if (mask == _mask)
        return;
    if (_mask) {
        _mask->_maskedBy = nullptr;
        _mask->invalidate();
    }
    if (mask && mask->_maskedBy) {
        // A mask clips one object at a time: the last to take it wins.
        DisplayObject *previous = mask->_maskedBy;
        mask->_maskedBy = nullptr;
        // The parameter still holds a reference, so the mask survives this reset.
        previous->_mask.reset();
        previous->invalidate();
    }
    _mask = std::move(mask);
    if (_mask)
        _mask->_maskedBy = this;
    invalidate();
}

void DisplayObject::setDropShadow(std::optional<DropShadowFilter> shadow)
{
    _dropShadow = shadow;
    invalidate();
}

QTransform DisplayObject::transformMatrix() const
{
    QTransform t;
    // Qt applies the later calls to a point first, so it is scaled, then turned, then moved.
    t.translate(_x, _y);
    if (_rotation != 0)
        t.rotate(_rotation);
    if (_scaleX != 1 || _scaleY != 1)
        t.scale(_scaleX, _scaleY);
    return t;
}

void DisplayObject::setTransformMatrix(const QTransform &m)
{
    // The scales are the lengths of the transformed axes; skew has no field here and is lost. A
    // mirror goes into the y scale: m11 = -1 with m22 = 1 gives scales 1 and -1 and a turn of 180
    // degrees, which draws the same.
    const double sx = std::hypot(m.m11(), m.m12());
    double sy = std::hypot(m.m21(), m.m22());
    if (m.m11() * m.m22() - m.m12() * m.m21() < 0)
        sy = -sy;
    const double rotation = sx != 0 ? std::atan2(m.m12(), m.m11()) * 180 / M_PI : 0;
    if (!std::isfinite(m.dx()) || !std::isfinite(m.dy()) || !std::isfinite(sx) || !std::isfinite(sy))
        return;
    _x = m.dx();
    _y = m.dy();
    _scaleX = sx;
    _scaleY = sy;
    // setRotation() brings the angle into range. Starting from 0 it does not invalidate for an
    // unturned matrix, so invalidate() is called below as well.
    _rotation = 0;
    setRotation(rotation);
    invalidate();
}

QTransform DisplayObject::concatenatedMatrix() const
{
    return matrixTo(nullptr);
}

QTransform DisplayObject::matrixTo(const DisplayObject *ancestor) const
{
    QTransform m;
    // Qt maps row vectors, so the child's matrix stands on the left and applies first. A null
    // ancestor, or one that is not above this object, takes the walk through the root's own
    // transform too.
    for (const DisplayObject *p = this; p && p != ancestor; p = p->_parent)
        m = m * p->transformMatrix();
    return m;
}

QPointF DisplayObject::localToGlobal(QPointF local) const
{
    return concatenatedMatrix().map(local);
}

QPointF DisplayObject::globalToLocal(QPointF global) const
{
    bool invertible = false;
    const QTransform inverse = concatenatedMatrix().inverted(&invertible);
    return invertible ? inverse.map(global) : QPointF();
}

void DisplayObject::unionBounds(QRectF &bounds, bool &any, const QTransform &toTarget, bool outlines) const
{
    const QRectF own = outlines ? contentBounds() : contentRect();
    const QRectF mapped = toTarget.mapRect(own);
    // Bounds that are not finite place nothing (the renderer skips them too).
    const bool finite = std::isfinite(mapped.x()) && std::isfinite(mapped.y()) && std::isfinite(mapped.width())
        && std::isfinite(mapped.height());
    if ((own.width() > 0 || own.height() > 0) && finite) {
        bounds = any ? bounds.united(mapped) : mapped;
        // united() drops empty rectangles; a line of no width still has a place.
        if (any && mapped.isEmpty()) {
            bounds.setLeft(std::min(bounds.left(), mapped.left()));
            bounds.setTop(std::min(bounds.top(), mapped.top()));
            bounds.setRight(std::max(bounds.right(), mapped.right()));
            bounds.setBottom(std::max(bounds.bottom(), mapped.bottom()));
        }
        any = true;
    }
    if (const DisplayObjectContainer *c = asContainer())
        for (const auto &child : c->children())
            child->unionBounds(bounds, any, child->transformMatrix() * toTarget, outlines);
}

QRectF DisplayObject::getBounds(const DisplayObject *targetSpace) const
{
    return boundsIn(targetSpace, true);
}

QRectF DisplayObject::getRect(const DisplayObject *targetSpace) const
{
    return boundsIn(targetSpace, false);
}

QRectF DisplayObject::boundsIn(const DisplayObject *targetSpace, bool outlines) const
{
    QTransform toTarget;
    // The object's own space needs no matrix and an ancestor's only the walk up; an unrelated
    // space goes through global coordinates and the target's inverse. Where that has none, the
    // result stays in global coordinates.
    if (targetSpace != this) {
        bool ancestor = targetSpace == nullptr;
        for (const DisplayObject *p = _parent; p && !ancestor; p = p->_parent)
            ancestor = p == targetSpace;
        if (ancestor) {
            toTarget = matrixTo(targetSpace);
        } else {
            bool invertible = false;
            const QTransform inverse = targetSpace->concatenatedMatrix().inverted(&invertible);
            toTarget = concatenatedMatrix() * (invertible ? inverse : QTransform());
        }
    }
    QRectF bounds;
    bool any = false;
    unionBounds(bounds, any, toTarget, outlines);
    // With no content the result is an empty rectangle at this object's origin, mapped into the
    // target space.
    if (!any)
        return QRectF(toTarget.map(QPointF(0, 0)), QSizeF(0, 0));
    return bounds;
}

double DisplayObject::width() const
{
    QRectF bounds;
    bool any = false;
    unionBounds(bounds, any, transformMatrix());
    return any ? bounds.width() : 0;
}

double DisplayObject::height() const
{
    QRectF bounds;
    bool any = false;
    unionBounds(bounds, any, transformMatrix());
    return any ? bounds.height() : 0;
}

void DisplayObject::setWidth(double width)
{
    const double local = localBounds().width();
    if (local <= 0 || !std::isfinite(width))
        return;
    const double current = this->width();
    // Unturned, the scale follows from the local size and keeps its sign: local 100 and a width of
    // 50 with scale -1 give -0.5. This path also brings an object back from scale 0, where no
    // ratio can be taken. A turned one is scaled by wanted over present width: scale 2, present
    // 80, wanted 40 gives 1.
    if (_rotation == 0 || current <= 0)
        setScaleX((_scaleX < 0 ? -1 : 1) * width / local);
    else
        setScaleX(_scaleX * width / current);
}

void DisplayObject::setHeight(double height)
{
    const double local = localBounds().height();
    if (local <= 0 || !std::isfinite(height))
        return;
    const double current = this->height();
    if (_rotation == 0 || current <= 0)
        setScaleY((_scaleY < 0 ? -1 : 1) * height / local);
    else
        setScaleY(_scaleY * height / current);
}

bool DisplayObject::contentHit(QPointF) const
{
    return false;
}

void DisplayObject::paintContent(QPainter &, bool) const {}

bool DisplayObject::hitShape(QPointF global) const
{
    bool invertible = false;
    const QTransform inverse = concatenatedMatrix().inverted(&invertible);
    if (!invertible)
        return false;
    // The mask is tested with the global point because it may stand elsewhere in the tree; a point
    // outside it misses the whole subtree.
    if (_mask && !_mask->hitShape(global))
        return false;
    if (contentHit(inverse.map(global)))
        return true;
    // Children serving as masks are clips, not shapes to hit. Visibility is checked for children,
    // not for the object that was asked.
    if (const DisplayObjectContainer *c = asContainer())
        for (const auto &child : c->children())
            if (child->_visible && !child->_maskedBy && child->hitShape(global))
                return true;
    return false;
}

bool DisplayObject::hitTestPoint(double globalX, double globalY, bool shapeFlag) const
{
    const QPointF global(globalX, globalY);
    if (shapeFlag)
        return hitShape(global);
    const QRectF bounds = getBounds(nullptr);
    return global.x() >= bounds.left() && global.x() <= bounds.right() && global.y() >= bounds.top()
        && global.y() <= bounds.bottom() && (bounds.width() > 0 || bounds.height() > 0);
}

bool DisplayObject::dispatchEvent(Event &event)
{
    if (!event.bubbles())
        return EventDispatcher::dispatchEvent(event);
    // The path is fixed when the event is sent; listeners that move or destroy
    // objects on it do not change who hears it, and destroyed ones are skipped.
    std::vector<std::pair<DisplayObject *, Lifetime::Watch>> path;
    for (DisplayObject *p = _parent; p; p = p->_parent)
        path.emplace_back(p, p->watch());
    // The target hears first, then its ancestors from the nearest up. Nothing below reads this
    // object's members, which matters when a listener has destroyed it.
    EventDispatcher::dispatchEvent(event);
    for (const auto &[object, watch] : path) {
        if (event.isPropagationStopped())
            break;
        if (!watch.expired())
            object->notifyListeners(event);
    }
    return !event.isDefaultPrevented();
}

bool DisplayObject::dispatchEvent(const QString &type)
{
    Event event(type);
    return dispatchEvent(event);
}

bool DisplayObject::willTrigger(const QString &type) const
{
    for (const DisplayObject *p = this; p; p = p->_parent)
        if (p->hasEventListener(type))
            return true;
    return false;
}

void DisplayObject::invalidate()
{
    // The walk goes on past objects already dirty, because revisions must rise up to the root
    // every time.
    for (DisplayObject *p = this; p; p = p->_parent) {
        const bool wasDirty = p->_dirty;
        p->_dirty = true;
        ++p->_revision;
        // The masked object shows this one's shape; it is not dirty yet when
        // the mask lives apart from it.
        if (p->_maskedBy) {
            // A masked object that is already dirty gets its revisions raised without another walk
            // through masks of its own.
            if (!p->_maskedBy->_dirty)
                p->_maskedBy->invalidate();
            else
                p->_maskedBy->noteChange();
        }
        // The stage is told once per turn from clean to dirty, however many changes follow.
        if (!p->_parent && p->_isStage && !wasDirty)
            static_cast<Stage *>(p)->becameDirty();
    }
}

void DisplayObject::setHeldAsPicture(bool held)
{
    if (_held == held)
        return;
    _held = held;
    _heldPicture = {};
    invalidate();
}

void DisplayObject::noteChange()
{
    for (DisplayObject *p = this; p; p = p->_parent)
        ++p->_revision;
}

void DisplayObject::invalidateContent()
{
    // Counted apart from the revision, which also rises for moves and for changes in children, so
    // a move leaves this number as it was.
    ++_contentVersion;
    invalidate();
}

void DisplayObject::clearDirty()
{
    _dirty = false;
    // The mask may live outside this subtree, so it is reached through its link.
    if (_mask)
        _mask->clearDirty();
    if (const DisplayObjectContainer *c = asContainer())
        for (const auto &child : c->children())
            child->clearDirty();
}

} // namespace kestro
