#pragma once

#include "Tool.h"

#include "platform/EventDispatcher.h"
#include "platform/Lifetime.h"

#include <map>
#include <vector>

namespace kestro {

class Component;
class DisplayObject;
class Event;
class Overlay;
class OverlayEvent;

// The default tool: overlays with handles on the edited group's children,
// their taps, drags, turns, resizes and removals turned into selection
// changes and recorded property changes, and a pinch that zooms the canvas
// while nothing is selected.
class SelectorTool : public Tool {
public:
    // Made through create(): the view's overlay hooks hold the tool weakly.
    static std::shared_ptr<SelectorTool> create(std::weak_ptr<IToolHost> controller);
    explicit SelectorTool(std::weak_ptr<IToolHost> controller);
    ~SelectorTool() override;

    bool activate() override;
    bool deactivate() override;

    void applyOverlayListeners(const std::shared_ptr<Overlay> &overlay);
    void removeOverlayListeners(const std::shared_ptr<Overlay> &overlay);
    void removeSnapshot();
    void onGestureZoom(double scaleX);

    std::shared_ptr<Component> currentComponent() const { return _currentComponent.lock(); }

protected:
    void installHooks(const std::weak_ptr<SelectorTool> &self);

private:
    void onSelectOverlay(OverlayEvent &event);
    void onMoveOverlay(OverlayEvent &event);
    void onChangeOverlay(OverlayEvent &event);
    void onRemoveOverlay(OverlayEvent &event);
    void onDoubleTapOverlay(OverlayEvent &event);
    void handleSelect(const std::shared_ptr<Overlay> &overlay);
    void onEditorComponentSelect(const std::shared_ptr<Component> &component);
    void refreshLowQuality();
    void stopListening();

    std::weak_ptr<Component> _currentComponent;
    std::map<const Overlay *, std::pair<std::weak_ptr<Overlay>, std::vector<EventDispatcher::Token>>> _overlayTokens;
    std::weak_ptr<DisplayObject> _gestureSource;
    EventDispatcher::Token _zoomToken = 0;
    EventDispatcher::Token _selectToken = 0;
    Lifetime _lifetime;
};

} // namespace kestro
