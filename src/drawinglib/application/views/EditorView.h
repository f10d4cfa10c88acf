#pragma once

#include "IEditorView.h"

#include "applib/application/views/View.h"
#include "drawinglib/application/controllers/EditorController.h"
#include "drawinglib/application/views/forms/CropForm.h"
#include "platform/Clock.h"
#include "platform/EventDispatcher.h"
#include "platform/Lifetime.h"

#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestro {

class AppBar;
class AppButton;
class Bitmap;
class DisplayObjectContainer;
class MouseEvent;
class ScrollContainer;
class Shape;
class Sprite;
class Story;

// The editor's canvas: the full-screen view over the main view in which one
// kest is edited. It mounts the player's canvas in a host scrolled by code
// only (zoom is the canvas's scale, pan the host's scroll positions), lays
// out every frame's Shell and Base to the host, zooms to, masks and fades
// around the edited group, shows the groups around it as pictures or live,
// keeps overlays on the edited group's children, turns presses on the canvas
// into pans, taps, double taps and the press-and-hold Options chooser, and
// carries the undo and redo buttons. The app's editor screen builds its bars
// in buildAppBars.
//
// Every delayed step (the start-up, the zoom's centring and mask, the
// subscriptions a drawn group arms, the hold) is bound to the view: disposing
// it, or its going, cancels them all.
class EditorView : public View, public IEditorView {
public:
    static constexpr unsigned EDIT_BORDER_THICKNESS = 8;
    static constexpr double EDIT_GROUP_BACKGROUND_ALPHA = 0.4;
    static inline const QString SHELL_COLOR = QStringLiteral("0x6faece");
    // The zoomed component's longer side takes this share of the host.
    static constexpr double ZOOM_SHARE = 0.55;
    static constexpr int ZOOM_CENTRE_MS = 10;
    static constexpr int ZOOM_MASK_MS = 10;
    static constexpr double MASK_MARGIN = 800;
    static constexpr int GROUP_EDITED_DELAY_MS = 250;
    static constexpr int START_MS = 1;
    static constexpr int SHOW_MS = 75;
    static constexpr int TIP_MS = 750;
    // A zoom gesture that sends nothing for this long has ended (the desktop
    // wheel sends each step as a whole gesture).
    static constexpr int GESTURE_SETTLE_MS = 150;
    // The kinds that get an overlay when they are children of the edited group.
    static const QStringList OVERLAY_TYPES;

    EditorView(EditorController &controller, std::shared_ptr<Story> story);
    ~EditorView() override;

    // Makes this canvas (or a subclass of it) the view the editor opens, and
    // the crop forms the ones it puts up for an imported picture.
    template <typename ViewType = EditorView>
    static void installOn(EditorController &editor)
    {
        editor.setViewFactory([](EditorController &controller) -> std::shared_ptr<IEditorView> {
            return std::make_shared<ViewType>(controller, controller.story());
        });
        editor.setCropFormFactory(&CropForm::make);
    }

    // ---- set-up and life ------------------------------------------------------
    void begin() override;
    void buildView() override;
    void dispose() override;
    bool isDisposed() const { return _disposed; }
    std::shared_ptr<EditorController> editor() const { return _editor.lock(); }
    const std::shared_ptr<Story> &story() const { return _story; }
    void buildHistoryButtons();
    void prepareFrames();
    void updateHistoryButtons() override;
    void hideHistoryButtons();
    void showHistoryButtons();
    AppButton *undoButton() const { return _undoButton.get(); }
    AppButton *redoButton() const { return _redoButton.get(); }

    // This view's bars, as its screen built them, and the last edit and
    // context bars any editor screen built: those read empty once their bar
    // is gone (its view disposed or destroyed).
    const std::shared_ptr<AppBar> &editAppBar() const { return _editAppBar; }
    const std::shared_ptr<AppBar> &contextAppBar() const { return _contextAppBar; }
    const std::shared_ptr<AppBar> &frameAppBar() const { return _frameAppBar; }
    static std::shared_ptr<AppBar> lastEditAppBar() { return s_editAppBar.lock(); }
    static std::shared_ptr<AppBar> lastContextAppBar() { return s_contextAppBar.lock(); }

    // ---- player host, zoom and scroll ------------------------------------------
    ScrollContainer *playerCanvas() const { return _host.get(); }
    double initialScale() const override { return _initialScale; }
    double canvasScale() const override;
    void setCanvasScale(double scale) override;
    double horizontalScrollPosition() const override;
    void setHorizontalScrollPosition(double position) override;
    double verticalScrollPosition() const override;
    void setVerticalScrollPosition(double position) override;
    double maxHorizontalScrollPosition() const override;
    double maxVerticalScrollPosition() const override;
    std::shared_ptr<DisplayObject> gestureTarget() const override;

    // ---- the edited group: zoom, centring, mask, fades ----------------------------
    void zoomToComponent(const std::shared_ptr<Component> &component) override;
    bool lockZoom() const override { return _lockZoom; }
    void setLockZoom(bool on) override;
    void drawEditGroup(const std::shared_ptr<Group> &group) override;
    // The component's top-left corner in the player canvas's unscaled units;
    // upright: as if every display on the way stood unturned about its centre.
    QPointF getComponentPointFromCanvas(const std::shared_ptr<Component> &component, bool upright = false) const;
    // Turns the target about the pivot (its centre unless given, in its own
    // units) to the summed angle of the group's path, or minus it.
    void rotateComponentToGroup(DisplayObject &target, const std::shared_ptr<Group> &group, bool inverse = false,
                                std::optional<QPointF> pivot = std::nullopt) const;
    void applyFadeToParentComponents(const std::shared_ptr<Component> &component);
    void removeFadeToParentComponents(const std::shared_ptr<Component> &component);
    void createMask() override;
    void redrawMask() override;
    void clearMask();
    double maskAlpha() const override { return _maskAlpha; }
    void setMaskAlpha(double alpha) override { _maskAlpha = alpha; }
    // The strips in the order top, bottom, left, right (empty before the first mask).
    std::vector<Sprite *> maskStrips() const;

    // ---- render modes ------------------------------------------------------------
    bool isRendering() const override { return _isRendering; }
    void setIsRendering(bool on) override { _isRendering = on; }
    bool isRedrawing() const { return _isRedrawing; }
    void setIsRedrawing(bool on) { _isRedrawing = on; }
    bool isRenderedAsImage() const { return _renderedAsImage; }
    void renderAsImage() override;
    void renderAsImageGroup(const std::shared_ptr<Group> &group);
    void renderAsComponents() override;
    void removeTemplateBitmap();
    // A picture of the group with the margins that centre it in its
    // reference (the Shell for the Canvas, else its parent), cut from the
    // canvas at the current scale and placed and sized in the group's units;
    // none when there is nothing to cut.
    std::shared_ptr<Bitmap> renderGroupAsImage(const std::shared_ptr<Group> &group);
    void renderFrame(const std::shared_ptr<Frame> &frame) override;
    void renderAsRedraw(const std::shared_ptr<Group> &group) override;
    void applyRedrawBitmapToGroup(const std::shared_ptr<Group> &group) override;
    void removeRedraw() override;
    Sprite *redrawContainer() const { return _redrawContainer.get(); }
    Bitmap *redrawBitmap() const { return _redrawBitmap.get(); }

    // ---- overlays ------------------------------------------------------------------
    void setAddOverlayListenersMethod(OverlayHook hook) override { _addOverlayHook = std::move(hook); }
    void setRemoveOverlayListenersMethod(OverlayHook hook) override { _removeOverlayHook = std::move(hook); }
    const OverlayHook &addOverlayListenersMethod() const { return _addOverlayHook; }
    const OverlayHook &removeOverlayListenersMethod() const { return _removeOverlayHook; }
    void applyOverlaysToGroup(const std::shared_ptr<Group> &group, bool editable = true) override;
    // With no kinds, every child gets an overlay.
    void applyOverlaysToGroupForTypes(const std::shared_ptr<Group> &group, const std::optional<QStringList> &types,
                                      bool editable = true);
    void applyOverlays(const std::shared_ptr<Frame> &frame, bool editable = true);
    void removeOverlays() override;
    void redrawOverlays() override;
    bool hasOverlays() const { return _overlaysApplied; }
    std::shared_ptr<Overlay> getOverlay(const std::shared_ptr<Component> &component) const override;
    const std::vector<std::shared_ptr<Overlay>> &overlays() const { return _overlays; }
    std::shared_ptr<Overlay> selectedOverlay() const { return _selectedOverlay.lock(); }
    void setSelectedOverlay(const std::shared_ptr<Overlay> &overlay) { _selectedOverlay = overlay; }
    void clearSelection();

    // ---- gestures and the Options chooser ----------------------------------------
    // Opens the Options chooser; the flag (a hold begun on a selected
    // overlay) is not read here: the rows follow the selection.
    virtual void showPopupDelayForm(bool onSelectedOverlay);
    bool isHoldPending() const { return _holdTimer != 0; }
    bool isPanArmed() const { return !_pan.empty(); }
    // Whether the player canvas is shown as one picture, moved and scaled,
    // while a pan or zoom gesture runs; it is painted as it is once the
    // gesture ends.
    bool isCanvasHeld() const;

    // ---- what the engine asks of its view ------------------------------------------
    void showTip(const QString &message, int durationMs) override;
    void addSnapshot() override;
    void removeSnapshot() override;
    void showLoading() override;
    void showLoading(bool modal, double formAlpha = 0.95, quint32 spinnerColor = 0x00D10D) override;
    void hideLoading() override;
    void addCropForm(const std::shared_ptr<EventDispatcher> &form) override;

protected:
    // The app's editor screen builds its bars here (once, in begin, after the
    // player host and before the history buttons) and hands them to setAppBars.
    virtual void buildAppBars() {}
    void setAppBars(std::shared_ptr<AppBar> edit, std::shared_ptr<AppBar> context, std::shared_ptr<AppBar> frames);
    virtual void buildEditor();
    virtual void buildPlayerCanvas();
    void applyHiddenGroupView(const std::shared_ptr<Group> &group);
    bool isMaskShowing() const { return !_maskStrips.empty(); }
    virtual void showContextForm();
    // Moves the component's display to the place of the index-th display child
    // of the group that shows one of the group's components.
    void setComponentIndexInEditor(const std::shared_ptr<Group> &group, const std::shared_ptr<Component> &component,
                                   int index);

    virtual void onCanvasMouseDown(MouseEvent &event);
    virtual void onCanvasMouseMove(MouseEvent &event);
    virtual void onCanvasMouseUp(MouseEvent &event);
    virtual void onCanvasSelect(MouseEvent &event);
    virtual void onCanvasDoubleClick(MouseEvent &event);
    virtual void onComponentSelect(Event &event);
    virtual void onMouseUpForPopup(MouseEvent &event);
    virtual void onMouseMoveForPopup(MouseEvent &event);
    virtual void onPopUpToolDelay(bool onSelectedOverlay);
    virtual void onContextSelect(const Value &answer);
    virtual void onPlayerCanvasMouseFocus(Event &event);
    virtual void onUndoSelect(Event &event);
    virtual void onRedoSelect(Event &event);

    // Watches of delayed steps: they expire when the view is disposed or gone.
    Lifetime::Watch stepWatch() const { return _steps.watch(); }

private:
    // A listener on a display object or the editor that the view takes back.
    struct Listening {
        std::weak_ptr<EventDispatcher> source;
        EventDispatcher::Token token = 0;
    };
    using PointerHandler = void (EditorView::*)(MouseEvent &);
    void listen(std::vector<Listening> &into, const std::shared_ptr<EventDispatcher> &source, const QString &type,
                std::function<void(Event &)> handler);
    void watchPointer(std::vector<Listening> &into, PointerHandler onMove, PointerHandler onUp);
    static void stopAll(std::vector<Listening> &listening);
    // Takes off the editor and the shared displays whatever the view put there.
    void takeBack();
    void drawBackground();
    void putBackdrop();
    void removeBackdrop();
    void startEditing();
    void showEditor();
    void centreOn(QPointF point, double w, double h);
    QPointF originInView(const DisplayObject &display) const;
    std::vector<QString> pathIds() const;
    void armGroupEdited(const std::weak_ptr<Group> &group);
    void onGroupEdited(const std::weak_ptr<Group> &group, const std::shared_ptr<EventDispatcher::Token> &token);
    void connectDoubleTap();
    void stopCanvasListeners();
    void dropOverlays();
    void stopPan();
    // The player's canvas, the display the shown frame is drawn in (none
    // without a component player).
    std::shared_ptr<DisplayObjectContainer> playerDisplay() const;
    void connectZoomWatch();
    void holdCanvas(bool held);
    void onZoomGesture(Event &event);
    void stopHoldWatch();
    void cancelHold();
    void tip(const QString &text);

    std::weak_ptr<EditorController> _editor;
    std::shared_ptr<Story> _story;
    bool _disposed = false;
    Lifetime _steps;

    std::shared_ptr<ScrollContainer> _host;
    std::shared_ptr<Shape> _backdrop;
    double _initialScale = 1;
    bool _lockZoom = false;
    double _lockScale = 1;
    double _lockHorizontal = 0;
    double _lockVertical = 0;

    std::shared_ptr<AppButton> _undoButton;
    std::shared_ptr<AppButton> _redoButton;
    std::shared_ptr<AppBar> _editAppBar;
    std::shared_ptr<AppBar> _contextAppBar;
    std::shared_ptr<AppBar> _frameAppBar;
    static std::weak_ptr<AppBar> s_editAppBar;
    static std::weak_ptr<AppBar> s_contextAppBar;

    // top, bottom, left, right
    std::vector<std::shared_ptr<Sprite>> _maskStrips;
    double _maskAlpha = MASK_ALPHA;
    struct MaskLook {
        double w = 0;
        double h = 0;
        double alpha = 0;
        bool operator==(const MaskLook &) const = default;
    };
    // What the strips show now; none while they are cleared.
    std::optional<MaskLook> _maskLook;

    bool _renderedAsImage = false;
    bool _isRendering = false;
    bool _isRedrawing = false;
    std::shared_ptr<Bitmap> _redrawBitmap;
    std::shared_ptr<Sprite> _redrawContainer;
    std::shared_ptr<Bitmap> _templateBitmap;
    std::shared_ptr<DisplayObject> _snapshot;

    OverlayHook _addOverlayHook;
    OverlayHook _removeOverlayHook;
    std::vector<std::shared_ptr<Overlay>> _overlays;
    bool _overlaysApplied = false;
    std::weak_ptr<Group> _overlayGroup;
    std::weak_ptr<Overlay> _selectedOverlay;

    std::vector<Listening> _ownListeners;    // host presses, history buttons, the editor's selection
    std::vector<Listening> _canvasListeners; // taps and presses on the edited group and the Shell
    std::vector<Listening> _doubleTap;       // double taps on the host, connected once
    std::vector<Listening> _groupEdited;     // the unfades drawn groups arm
    std::vector<Listening> _pan;
    std::vector<Listening> _holdWatch;
    std::vector<Listening> _zoomWatch;       // zoom gestures on the host, for holding the canvas
    Clock::TimerId _settleTimer = 0;
    // Overlays asked to follow a new scale while the canvas was held: they are
    // drawn when it is let go, in the picture meanwhile as they stood.
    bool _overlaysStale = false;
    QPointF _panAnchor;
    QPointF _holdAnchor;
    Clock::TimerId _holdTimer = 0;
};

} // namespace kestro
