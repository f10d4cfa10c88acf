/*
 * Overlays are held twice: in creation order in a vector, and as display children of the group's
 * container, each one index above its component's display. Applying a group tears down the old set
 * and builds a new one, while redrawing only restates which overlays are selected. The controller
 * and the two hooks have to be set before a group is applied, because overlays receive the
 * controller when they are made and are handed to the add hook just once.
 */
#pragma once

#include "FakeEditorView.h"

#include "drawinglib/application/controllers/EditorController.h"
#include "drawinglib/components/Overlay.h"
#include "drawinglib/events/EditorEvent.h"
#include "platform/display/Sprite.h"

#include <vector>

namespace kestro {

// The recording view with the overlay handling of the real canvas view: it
// puts overlays on the selectable children of a group just above their
// display objects, hands them to the tool's hooks, selects them again after
// a selection change, and keeps the scroll positions it is given.
class StageEditorView : public FakeEditorView {
public:
    // Held weakly, so the view does not keep the controller alive. Once it is gone, a redraw
    // leaves the overlays unselected.
    std::weak_ptr<EditorController> controller;
    std::shared_ptr<Sprite> gestures = std::make_shared<Sprite>();
    std::vector<std::shared_ptr<Overlay>> overlays;
    // The group last passed in, even one that got no overlays; removeOverlays does not reset it.
    std::weak_ptr<Group> overlaid;
    double hScroll = 0;
    double vScroll = 0;

    void setAddOverlayListenersMethod(OverlayHook hook) override { _add = std::move(hook); }
    void setRemoveOverlayListenersMethod(OverlayHook hook) override { _remove = std::move(hook); }
    std::shared_ptr<DisplayObject> gestureTarget() const override { return gestures; }
    double horizontalScrollPosition() const override { return hScroll; }
    void setHorizontalScrollPosition(double p) override { hScroll = p; }
    double verticalScrollPosition() const override { return vScroll; }
    void setVerticalScrollPosition(double p) override { vScroll = p; }

    void applyOverlaysToGroup(const std::shared_ptr<Group> &group, bool editable) override
    {
        FakeEditorView::applyOverlaysToGroup(group, editable);
        // Comes before the early returns, so applying null or a SketchGroup still clears the
        // previous overlays.
        dropOverlays();
        overlaid = group;
        if (!group || group->classDisplayName() == QLatin1String("SketchGroup"))
            return;
        const QStringList kinds{"Group", "Shape", "SketchGroup", "ImageGroup", "Text"};
        auto shown = group->displayObject();
        DisplayObjectContainer *holder = shown ? shown->asContainer() : nullptr;
        if (!holder)
            return;
        for (const auto &child : group->getChildComponents()) {
            auto display = child->displayObject();
            // The display must sit directly in the holder, since its index there decides where the
            // overlay goes.
            if (!kinds.contains(child->classDisplayName()) || !display || display->parent() != holder)
                continue;
            auto overlay = std::make_shared<Overlay>(child, controller, editable);
            overlay->draw();
            if (_add)
                _add(overlay);
            // The index is read anew for each child because every insertion shifts the later ones:
            // displays A, B at 0, 1 become A, overlay, B, overlay, with B's overlay at 3.
            holder->addChildAt(overlay, holder->getChildIndex(display.get()) + 1);
            overlays.push_back(overlay);
        }
    }
    void removeOverlays() override
    {
        FakeEditorView::removeOverlays();
        dropOverlays();
    }
    void redrawOverlays() override
    {
        FakeEditorView::redrawOverlays();
        auto editor = controller.lock();
        for (const auto &overlay : overlays) {
            // Clearing first lets a deselected component lose its mark. The match is by id, so the
            // selected object need not be the very one the overlay holds.
            overlay->setSelected(false);
            if (editor)
                for (const auto &selected : editor->selected())
                    if (selected->id() == overlay->getComponent()->id())
                        overlay->select();
            overlay->draw();
        }
    }
    std::shared_ptr<Overlay> getOverlay(const std::shared_ptr<Component> &component) const override
    {
        for (const auto &overlay : overlays)
            if (component && overlay->getComponent() && overlay->getComponent()->id() == component->id())
                return overlay;
        return nullptr;
    }

private:
    void dropOverlays()
    {
        std::vector<std::shared_ptr<Overlay>> taken;
        // The member is emptied before the hooks run, so a hook that asks the view for overlays
        // finds none and cannot disturb this loop.
        taken.swap(overlays);
        for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
            if (_remove)
                _remove(*it);
            if (auto *holder = (*it)->parent())
                holder->removeChild(it->get());
            // The component stays when its overlay goes, so its display is set back to full
            // opacity.
            if (auto component = (*it)->getComponent())
                if (auto display = component->displayObject())
                    display->setAlpha(1);
            (*it)->dispose();
        }
    }

    OverlayHook _add;
    OverlayHook _remove;
};

} // namespace kestro
