/*
 * Stands in for the canvas view so that a test can check what the engine asked of it without a
 * window. Requests to draw, mask or zoom to a component append text to one ordered list, tips go
 * to a second list, and history and snapshot requests only move counters. Scale, zoom lock, mask
 * alpha and the rendering flag are plain values that the setters store and the getters return,
 * with no entry in the list. Scroll positions read as 0 whatever is set.
 */
#pragma once

#include "drawinglib/application/views/IEditorView.h"
#include "drawinglib/components/Component.h"
#include "drawinglib/components/Group.h"

#include <QStringList>

namespace kestro {

// Records every call the engine makes on its canvas view, as "name" or
// "name:argument" (the component's id), and keeps the few values it is asked.
class FakeEditorView : public IEditorView {
public:
    QStringList calls;
    QStringList tips;
    int historyUpdates = 0;
    double scale = 1;
    bool locked = false;
    double alpha = MASK_ALPHA;
    bool rendering = false;
    int snapshots = 0;
    std::function<void()> onBegin;

    // Compares whole entries, so the argument belongs in the question: after drawEditGroup with a
    // group whose id is "g", count("drawEditGroup:g") is 1 and count("drawEditGroup") is 0.
    int count(const QString &call) const { return int(calls.count(call)); }
    // Empties the call list alone; tips, historyUpdates and snapshots carry on from their earlier
    // values.
    void clear() { calls.clear(); }

    void begin() override
    {
        calls << QStringLiteral("begin");
        // The entry is added before the hook runs, so whatever the hook causes to be recorded
        // follows "begin". An empty std::function throws when called, hence the test.
        if (onBegin)
            onBegin();
    }
    double initialScale() const override { return 1; }
    double canvasScale() const override { return scale; }
    void setCanvasScale(double s) override { scale = s; }
    double horizontalScrollPosition() const override { return 0; }
    void setHorizontalScrollPosition(double) override {}
    double verticalScrollPosition() const override { return 0; }
    void setVerticalScrollPosition(double) override {}
    double maxHorizontalScrollPosition() const override { return 0; }
    double maxVerticalScrollPosition() const override { return 0; }
    void setAddOverlayListenersMethod(OverlayHook) override {}
    void setRemoveOverlayListenersMethod(OverlayHook) override {}
    void applyOverlaysToGroup(const std::shared_ptr<Group> &group, bool) override { record("applyOverlaysToGroup", group); }
    void removeOverlays() override { calls << QStringLiteral("removeOverlays"); }
    void redrawOverlays() override { calls << QStringLiteral("redrawOverlays"); }
    std::shared_ptr<Overlay> getOverlay(const std::shared_ptr<Component> &) const override { return nullptr; }
    void zoomToComponent(const std::shared_ptr<Component> &component) override { record("zoomToComponent", component); }
    bool lockZoom() const override { return locked; }
    void setLockZoom(bool on) override { locked = on; }
    void drawEditGroup(const std::shared_ptr<Group> &group) override { record("drawEditGroup", group); }
    void createMask() override { calls << QStringLiteral("createMask"); }
    void redrawMask() override { calls << QStringLiteral("redrawMask"); }
    double maskAlpha() const override { return alpha; }
    void setMaskAlpha(double a) override { alpha = a; }
    bool isRendering() const override { return rendering; }
    void setIsRendering(bool on) override { rendering = on; }
    void renderAsImage() override { calls << QStringLiteral("renderAsImage"); }
    void renderAsComponents() override { calls << QStringLiteral("renderAsComponents"); }
    void renderFrame(const std::shared_ptr<Frame> &) override { calls << QStringLiteral("renderFrame"); }
    void renderAsRedraw(const std::shared_ptr<Group> &group) override { record("renderAsRedraw", group); }
    void applyRedrawBitmapToGroup(const std::shared_ptr<Group> &group) override
    {
        record("applyRedrawBitmapToGroup", group);
    }
    void removeRedraw() override { calls << QStringLiteral("removeRedraw"); }
    void updateHistoryButtons() override { ++historyUpdates; }
    void showTip(const QString &message, int durationMs) override
    {
        // The message and its duration share one entry: "Saved" shown for 2000 ms becomes
        // "Saved/2000".
        tips << message + QLatin1Char('/') + QString::number(durationMs);
    }
    void addSnapshot() override { ++snapshots; }
    // The counter holds additions minus removals, so two adds and one remove leave 1.
    void removeSnapshot() override { --snapshots; }

private:
    void record(const char *name, const std::shared_ptr<Component> &component)
    {
        // A null component still leaves the colon, giving "drawEditGroup:" with nothing after it.
        calls << QString::fromLatin1(name) + QLatin1Char(':') + (component ? component->id() : QString());
    }
};

} // namespace kestro
