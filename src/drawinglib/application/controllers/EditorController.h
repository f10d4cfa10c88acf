#pragma once

#include "EditHistory.h"
#include "GroupGeometry.h"

#include "applib/application/controllers/ApplicationController.h"
#include "drawinglib/commands/ICommand.h"
#include "drawinglib/tools/IToolHost.h"
#include "platform/Clock.h"
#include "platform/EventDispatcher.h"
#include "platform/Lifetime.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kestro {

class Asset;
class Component;
class Frame;
class Group;
class IEditorView;
class IFramePlayer;
class PictureImport;
class PropertyCommand;
class Story;
class Tool;

// Runs the editing of one kest: the story and its frames, the player that
// shows the current frame, the undo and redo history every recorded change
// goes through, the edited group, the selection and the active tool. It is
// the source on which the tools, overlays, canvas view and bars send and hear
// the editor's events, and the editor its tools and overlays see through
// IToolHost. The stacks are EditHistory's, a group's fitting frame by frame
// GroupGeometry's, a paste's layout ClipboardPaste's and a picture's way to
// its cut-out PictureImport's; the operations stay here.
class EditorController : public ApplicationController,
                         public IToolHost,
                         public std::enable_shared_from_this<EditorController> {
public:
    using Entry = EditHistory::Entry;
    using ViewFactory = std::function<std::shared_ptr<IEditorView>(EditorController &)>;
    using ToolFactory = std::function<std::shared_ptr<Tool>(EditorController &, const QString &name)>;
    // Makes the crop form for a picture: the page background's (a fixed frame
    // of the story's proportions) when aspect is set, else the free one. The
    // form sends "FormSelect" with the cut-out and "FormClosed" on itself.
    using CropFormFactory = std::function<std::shared_ptr<EventDispatcher>(
        EditorController &, const QImage &picture, const QString &title, const QString &maskType, bool aspect)>;

    EditorController(std::shared_ptr<Story> story, std::shared_ptr<IFramePlayer> player);
    ~EditorController() override;

    // How edit() makes the canvas view and how a tool is made by name; the
    // app installs its own, tests their fakes. Without a tool factory the
    // editor's own tools are made (EditorTools).
    void setViewFactory(ViewFactory factory) { _viewFactory = std::move(factory); }
    void setToolFactory(ToolFactory factory) { _toolFactory = std::move(factory); }
    std::shared_ptr<Tool> makeTool(const QString &name);
    void setCropFormFactory(CropFormFactory factory) { _cropFormFactory = std::move(factory); }

    virtual void edit();
    void dispose() override;

    // State.
    const std::shared_ptr<Story> &story() const { return _story; }
    const std::shared_ptr<IFramePlayer> &player() const { return _player; }
    EventDispatcher &events() override { return *this; }
    const std::shared_ptr<IEditorView> &editorView() const override { return _editorView; }
    void setEditorView(std::shared_ptr<IEditorView> view) { _editorView = std::move(view); }
    std::vector<Entry> &executionStack() override { return _history.executionStack(); }
    std::vector<Entry> &redoStack() { return _history.redoStack(); }
    std::vector<std::shared_ptr<Component>> &selected() override { return _selected; }
    QString selectMode() const override { return _selectMode; }
    void setSelectMode(const QString &mode) override { _selectMode = mode; }
    const std::shared_ptr<Tool> &currentTool() const override { return _currentTool; }
    QString currentSubToolName() const { return _currentSubToolName; }
    void setCurrentSubToolName(const QString &name) { _currentSubToolName = name; }
    QString currentShapeName() const { return _currentShapeName; }
    bool toolChanged() const { return _toolChanged; }
    void setToolChangedFlag(bool on) override { _toolChanged = on; }
    QString editorMode() const { return _editorMode; }
    QString editorQuality() const override { return _editorQuality; }
    std::shared_ptr<Group> initialGroup() const { return _initialGroup; }
    void setInitialGroup(std::shared_ptr<Group> group) { _initialGroup = std::move(group); }

    int frameNumber() const;
    std::shared_ptr<Frame> currentFrame() const;
    std::shared_ptr<Group> shellGroup() const;
    std::shared_ptr<Group> baseGroup() const;
    std::shared_ptr<Group> canvasGroup() const;
    std::shared_ptr<Group> templateGroup() const;
    // The stored group's instance in the current frame (or the frame's
    // Canvas); reading stores what it finds.
    std::shared_ptr<Group> currentGroup() override;
    void setCurrentGroup(std::shared_ptr<Group> group) override { _currentGroup = std::move(group); }
    std::shared_ptr<Group> storedGroup() const { return _currentGroup; }
    double currentScale() const override;
    void setCurrentScale(double scale) override;
    double initialScale() const override;

    // Frames and playback.
    std::shared_ptr<Group> getInitialGroup(const Frame &frame) const;
    void editFrame(const std::shared_ptr<Frame> &frame);
    void editFrameNumber(int index);
    void renderFrame(const std::shared_ptr<Frame> &frame);
    void refresh();
    void nextFrame();
    void addFrame();
    void removeFrame();
    void play();
    void stop();
    // Whether play, begun on the last frame, is still to start from the first.
    bool isPlayPending() const { return _pendingPlay != 0; }

    // Tools and predicates.
    void setTool(const std::shared_ptr<Tool> &tool, bool forceEvent = false);
    bool isCanvasMode();
    bool isDirty() const;
    bool isExpanded() const;
    void setLink(bool on);
    bool link() const;
    virtual void setToolChanged() {}
    virtual void clearStack() {}

    // History.
    void addCommand(const CommandPtr &command, bool record = true, bool clearRedo = true) override;
    void addCommand(const std::vector<CommandPtr> &commands, bool record = true, bool clearRedo = true) override;
    void undo(bool refresh = true) override;
    void redo(bool refresh = true);

    // Groups.
    std::shared_ptr<Group> createGroup(const std::vector<std::shared_ptr<Component>> &components);
    void ungroup(const std::shared_ptr<Group> &group);
    std::shared_ptr<Group> addGroup();
    void clearGroup(const std::shared_ptr<Group> &group);
    void editGroup(const std::shared_ptr<Group> &group, bool noZoom = false);
    void editParentGroup();
    void expandGroupToParent(const std::shared_ptr<Group> &group, bool autoFlag = false);
    std::vector<CommandPtr> expandGroupAtFrame(const std::shared_ptr<Group> &group, const std::shared_ptr<Frame> &frame,
                                               bool autoFlag);
    void shrinkGroup(const std::shared_ptr<Group> &group);
    std::vector<CommandPtr> shrinkGroupAtFrame(const std::shared_ptr<Group> &group, const std::shared_ptr<Frame> &frame);
    std::vector<std::shared_ptr<Component>> sortByGroupDepth(const std::shared_ptr<Group> &group,
                                                             std::vector<std::shared_ptr<Component>> components) const;
    void redrawCurrentGroup();

    // Selection, clipboard, layer order and insertions.
    void select(const std::shared_ptr<Component> &component) override;
    void clearSelection() override;
    void copy(const std::vector<std::shared_ptr<Component>> &components);
    void paste();
    void sendToFront(const std::shared_ptr<Component> &component);
    void sendToBack(const std::shared_ptr<Component> &component);
    void sendForward(const std::shared_ptr<Component> &component);
    void sendBackward(const std::shared_ptr<Component> &component);
    void removeComponent(const std::shared_ptr<Component> &component) override;
    void addShape(const std::shared_ptr<Component> &component, const QString &shapeName);

    // Picture import: from the camera or the photo library (a file dialog
    // where there is none), straightened, cut out in a crop form, registered
    // as a new asset and recorded as one entry.
    void createMedia(const QString &kind, const std::shared_ptr<Component> &component = nullptr,
                     const QString &description = QString(), const QString &propertyName = QString(),
                     const QString &maskType = QString());
    void loadImage(const QString &path);
    void onMediaSelectComplete(const QByteArray &bytes);
    void showCropForm(const QImage &bitmapData);
    void createMediaFromMediaSelect(const QImage &bitmap, const Value &value);
    std::shared_ptr<Component> createImageComponent(const std::shared_ptr<Asset> &asset, const QString &maskType,
                                                    const Value &points);
    void setImageProperty(const std::shared_ptr<Asset> &asset, const std::shared_ptr<Component> &component,
                          const QString &propertyName);
    CommandPtr removeBaseImage();
    void addBaseImage(const std::shared_ptr<Asset> &asset);
    std::shared_ptr<EventDispatcher> cropForm() const;

    // Builders with the editor's context and the "Link" setting read now.
    std::shared_ptr<PropertyCommand> propertyCommand(const std::shared_ptr<Component> &component, const QString &name,
                                                     const Value &value, const Value &oldValue) override;
    CommandPtr componentCommand(const QString &type, const std::shared_ptr<Component> &component,
                                const std::shared_ptr<Group> &group) override;

protected:
    Lifetime::Watch watch() const { return _lifetime.watch(); }

private:
    bool returnToContext(const std::shared_ptr<Group> &before, const EditHistory::Context &context);
    void deactivateTool();
    void activateTool();
    void onPlayerStop();
    void cancelPendingPlay();
    void sendSelect(const std::shared_ptr<Component> &component);
    void sendEditorEvent(const QString &type, const std::shared_ptr<Component> &component = nullptr);
    // The editor's place, for the geometry's commands of a group change.
    GroupGeometry::Context geometryContext() const;
    // Shrinks the edited group and every enclosing group below the Canvas,
    // innermost first, so that no group stays spread over the page.
    void shrinkEditedGroups();
    void moveInLayers(const QString &type, const std::shared_ptr<Component> &component);
    void emptyHistory();
    // Made at first use, when the editor is held as it is meant to be: the
    // import's answers come later and must not outlive the editor.
    PictureImport &pictureImport();

    std::shared_ptr<Story> _story;
    std::shared_ptr<IFramePlayer> _player;
    std::shared_ptr<IEditorView> _editorView;
    ViewFactory _viewFactory;
    ToolFactory _toolFactory;
    EditHistory _history;
    GroupGeometry _geometry;
    std::shared_ptr<Group> _currentGroup;
    std::shared_ptr<Group> _initialGroup;
    std::vector<std::shared_ptr<Component>> _selected;
    QString _selectMode;
    std::shared_ptr<Tool> _currentTool;
    QString _currentSubToolName = QStringLiteral("Sketch");
    QString _currentShapeName;
    bool _toolChanged = false;
    QString _editorMode;
    QString _editorQuality;
    bool _framesChanged = false;
    EventDispatcher::Token _stopToken = 0;
    Clock::TimerId _pendingPlay = 0;
    CropFormFactory _cropFormFactory;
    std::shared_ptr<PictureImport> _pictureImport;
    Lifetime _lifetime;
};

} // namespace kestro
