#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace kestro {

class Component;
class DisplayObject;
class EventDispatcher;
class Frame;
class Group;
class Overlay;

// The editor's canvas view as the editing engine sees it: the edited group's
// look (fades, mask, overlays, tracing picture), zoom and scroll of the player
// canvas, the history buttons, and the few framework services the engine asks
// of its view (a short tip, a cover picture of the view while groups change).
class IEditorView {
public:
    static constexpr double MASK_ALPHA = 0.6;

    using OverlayHook = std::function<void(const std::shared_ptr<Overlay> &)>;

    virtual ~IEditorView() = default;

    virtual void begin() = 0;

    virtual double initialScale() const = 0;
    // The player canvas's scale (both axes) and its scroll positions.
    virtual double canvasScale() const = 0;
    virtual void setCanvasScale(double scale) = 0;
    virtual double horizontalScrollPosition() const = 0;
    virtual void setHorizontalScrollPosition(double position) = 0;
    virtual double verticalScrollPosition() const = 0;
    virtual void setVerticalScrollPosition(double position) = 0;
    virtual double maxHorizontalScrollPosition() const = 0;
    virtual double maxVerticalScrollPosition() const = 0;

    virtual void setAddOverlayListenersMethod(OverlayHook hook) = 0;
    virtual void setRemoveOverlayListenersMethod(OverlayHook hook) = 0;
    virtual void applyOverlaysToGroup(const std::shared_ptr<Group> &group, bool editable = true) = 0;
    virtual void removeOverlays() = 0;
    virtual void redrawOverlays() = 0;
    virtual std::shared_ptr<Overlay> getOverlay(const std::shared_ptr<Component> &component) const = 0;

    virtual void zoomToComponent(const std::shared_ptr<Component> &component) = 0;
    virtual bool lockZoom() const = 0;
    virtual void setLockZoom(bool on) = 0;
    virtual void drawEditGroup(const std::shared_ptr<Group> &group) = 0;
    virtual void createMask() = 0;
    virtual void redrawMask() = 0;
    virtual double maskAlpha() const = 0;
    virtual void setMaskAlpha(double alpha) = 0;

    virtual bool isRendering() const = 0;
    virtual void setIsRendering(bool on) = 0;
    virtual void renderAsImage() = 0;
    virtual void renderAsComponents() = 0;
    virtual void renderFrame(const std::shared_ptr<Frame> &frame) = 0;
    virtual void renderAsRedraw(const std::shared_ptr<Group> &group) = 0;
    virtual void applyRedrawBitmapToGroup(const std::shared_ptr<Group> &group) = 0;
    virtual void removeRedraw() = 0;

    virtual void updateHistoryButtons() = 0;

    // A self-closing tip over the view (not modal; the rest stays shown).
    virtual void showTip(const QString &message, int durationMs) = 0;
    // Covers the view with a picture of itself until removeSnapshot.
    virtual void addSnapshot() = 0;
    virtual void removeSnapshot() = 0;

    // Where the view's pinch-zoom gestures ("gestureZoom") arrive; none when
    // the view takes no gestures.
    virtual std::shared_ptr<DisplayObject> gestureTarget() const { return nullptr; }

    // The loading form while a picture is read, and the crop form as a modal
    // of the view (the form is the view's to show and to close).
    virtual void showLoading() {}
    virtual void hideLoading() {}
    virtual void addCropForm(const std::shared_ptr<EventDispatcher> &form) { (void)form; }
};

} // namespace kestro
