#pragma once

#include "drawinglib/graphics/DrawingSurface.h"
#include "platform/EventDispatcher.h"
#include "platform/Value.h"

#include <QPointF>
#include <QSet>

#include <memory>
#include <vector>

namespace kestro {

class Component;
class Event;
class IOverlayHost;
class Sprite;

// The editor's frame round one component of the edited group. It lives in
// the group's display container just above the component's display object,
// so it shares the component's coordinates. It turns touches into gestures
// on the component (tap, drag, two-finger turn, resize and remove handles,
// double tap), moves and turns the component live, and reports each finished
// gesture as an OverlayEvent with the changed values and their old ones.
class Overlay : public DrawingSurface {
public:
    static constexpr double OVERLAY_PADDING = 5;
    static constexpr double CONTROL_THICKNESS = 7;
    static constexpr double CONTROL_SELECTED_THICKNESS = 9;
    static constexpr double REMOVE_RADIUS = 22;
    static constexpr double RESIZE_RADIUS = 30;
    static int SELECT_RANGE();

    Overlay(std::shared_ptr<Component> component, std::weak_ptr<IOverlayHost> editor, bool editable = true);
    ~Overlay() override;

    std::shared_ptr<IOverlayHost> editor() const { return _controller.lock(); }
    std::shared_ptr<Component> getComponent() const { return _component.lock(); }
    Value getProperties() const;
    Value getProperty(const QString &name) const;
    void setProperty(const QString &name, const Value &value, bool apply = false);
    void applyProperties();

    void draw();
    void redraw();
    bool selected() const { return _selected; }
    void setSelected(bool selected);
    void select();
    void remove();
    void dispose();

    bool editable() const { return _editable; }
    double graphicRatio() const { return _graphicRatio; }
    const std::shared_ptr<Sprite> &resizeControl() const { return _resizeControl; }
    const std::shared_ptr<Sprite> &removeControl() const { return _removeControl; }

private:
    using Token = EventDispatcher::Token;
    struct Listening {
        DisplayObject *source = nullptr;
        Lifetime::Watch alive;
        Token token = 0;
    };
    Token listen(std::vector<Listening> &into, DisplayObject &source, const QString &type,
                 std::function<void(Event &)> handler);
    static void stopAll(std::vector<Listening> &listening);
    std::shared_ptr<Overlay> self() { return std::static_pointer_cast<Overlay>(shared_from_this()); }

    void onMouseDown(Event &event);
    void onTapMove(Event &event);
    void onTapRelease(Event &event);
    void onDragMove(Event &event);
    void onRelease(Event &event);
    void onTouchBegin(Event &event);
    void onRotate(Event &event);
    void onRotateEnd(Event &event);
    void onDoubleTap(Event &event);
    void onControlDown(const QString &name, Event &event);
    void onControlMove(Event &event);
    void onControlUp(Event &event);
    void stopDrag();
    void removeControls();
    void drawFrame();
    void drawControls(double p, double T);
    void send(const QString &type, const QStringList &names = {});
    void switchInput(bool gestures);

    std::weak_ptr<Component> _component;
    std::weak_ptr<IOverlayHost> _controller;
    bool _selected = false;
    QPointF _selectPoint;
    QPointF _startPoint;
    QPointF _lastPoint;
    QString _controlNameSelected;
    Value _oldProperties = Value::record();
    std::shared_ptr<Sprite> _resizeControl;
    std::shared_ptr<Sprite> _removeControl;
    QSet<int> _touches;
    double _graphicRatio = 1.15;
    bool _editable = true;
    quint32 _highlightColor = 0x12AF31;
    quint32 _themeColor = 0x12AF31;

    std::vector<Listening> _own;       // removal, press, double tap
    std::vector<Listening> _tap;       // a tap on an unselected overlay
    std::vector<Listening> _drag;      // a press on a selected one
    std::vector<Listening> _rotation;  // the release ending a turn
    std::vector<Listening> _control;   // a handle drag
    std::vector<Listening> _controls;  // the handles' presses
    std::vector<Listening> _doubleTap; // renewed at each press on a selected overlay
    bool _rotating = false;
};

} // namespace kestro
