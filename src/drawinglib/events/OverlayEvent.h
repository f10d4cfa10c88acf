/*
 * Transports the outcome of an overlay gesture from the overlay to its listeners. The sender
 * constructs the event with a type, sets the overlay and fills the lists through the references
 * the accessors return; the listener reads them back the same way.
 */
#pragma once

#include "platform/Event.h"
#include "platform/Value.h"

#include <QPointF>
#include <QStringList>

#include <memory>
#include <vector>

namespace kestro {

class Overlay;

// What an overlay reports at the end of a gesture on its component: the
// changed property names with their new and old values, in parallel lists.
class OverlayEvent : public Event {
public:
    static inline const QString SELECT = QStringLiteral("OverlaySelect");
    static inline const QString DOUBLE_TAP = QStringLiteral("OverlayDoubleTap");
    static inline const QString MOVE = QStringLiteral("OverlayMove");
    static inline const QString REMOVE = QStringLiteral("OverlayRemove");
    static inline const QString RESIZE = QStringLiteral("OverlayResize");
    static inline const QString ROTATE = QStringLiteral("OverlayRotate");

    explicit OverlayEvent(QString type) : Event(std::move(type), false, false) {}

    std::shared_ptr<Overlay> overlay() const { return _overlay.lock(); }
    void setOverlay(const std::shared_ptr<Overlay> &overlay) { _overlay = overlay; }
    QPointF selectPoint() const { return _selectPoint; }
    void setSelectPoint(QPointF point) { _selectPoint = point; }
    // Entry i of the three lists describes one property. Nothing here enforces equal lengths, so
    // each change must be appended to all three.
    QStringList &propertyNames() { return _propertyNames; }
    std::vector<Value> &propertyValues() { return _propertyValues; }
    std::vector<Value> &oldPropertyValues() { return _oldPropertyValues; }

private:
    // Held weakly, so the event does not prolong the overlay's life; overlay() returns null once
    // it is gone or if none was set.
    std::weak_ptr<Overlay> _overlay;
    QPointF _selectPoint;
    QStringList _propertyNames;
    std::vector<Value> _propertyValues;
    std::vector<Value> _oldPropertyValues;
};

} // namespace kestro
