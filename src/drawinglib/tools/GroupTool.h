#pragma once

#include "Tool.h"

#include "platform/EventDispatcher.h"
#include "platform/Lifetime.h"

#include <QPointF>

#include <map>
#include <vector>

namespace kestro {

class DisplayObject;
class Event;
class Overlay;
class OverlayEvent;
class Rectangle;

// Builds a selection of several components: while it is active the select
// mode is "Multi", a tapped overlay toggles its component, and a drag draws a
// band whose release selects the children lying inside it.
class GroupTool : public Tool {
public:
    static constexpr double BAND_MARGIN = 50;
    static std::shared_ptr<GroupTool> create(std::weak_ptr<IToolHost> controller);
    explicit GroupTool(std::weak_ptr<IToolHost> controller);
    ~GroupTool() override;

    bool activate() override;
    bool deactivate() override;
    void onSelectOverlay(OverlayEvent &event);

    const std::shared_ptr<Rectangle> &band() const { return _rectangle; }
    quint32 highlightColor = 0x12AF31;
    unsigned selectBorderSize = 8;

private:
    void installHooks(const std::weak_ptr<GroupTool> &self);
    void onMouseDown(Event &event);
    void onMouseMove(Event &event);
    void onMouseUp(Event &event, bool forwarded);
    void takeBandOut();
    void stopBand();
    void stopPresses();

    QPointF _initialPoint;
    std::shared_ptr<Rectangle> _rectangle;
    std::weak_ptr<DisplayObject> _pressSource;
    EventDispatcher::Token _pressToken = 0;
    std::weak_ptr<DisplayObject> _bandStage;
    std::vector<EventDispatcher::Token> _bandTokens;
    std::map<const Overlay *, std::pair<std::weak_ptr<Overlay>, EventDispatcher::Token>> _overlayTokens;
    Lifetime _lifetime;
};

} // namespace kestro
