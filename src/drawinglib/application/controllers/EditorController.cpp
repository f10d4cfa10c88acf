/*
 * Runs an editing session over a story: it tracks the edited frame and group, the selection and
 * the tool, and turns edits into commands that can be undone. The player's frame number decides
 * which frame is current, and the edited group is found again in that frame by its tree path.
 * Changing frame or group takes the tool off, fits or spreads groups, renders and puts the tool
 * back. The controller must be owned by a shared_ptr, and edit starts the session before the other
 * calls are of use.
 */
#include "EditorController.h"

#include "ClipboardPaste.h"
#include "PictureImport.h"

#include "applib/application/views/View.h"
#include "applib/managers/Clipboard.h"
#include "applib/managers/Configuration.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/application/views/IEditorView.h"
#include "drawinglib/commands/ComponentCommand.h"
#include "drawinglib/commands/PropertyCommand.h"
#include "drawinglib/commands/TreePath.h"
#include "drawinglib/common/DrawingConstants.h"
#include "drawinglib/common/EditorMode.h"
#include "drawinglib/common/PropertyNames.h"
#include "drawinglib/common/SelectMode.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/events/EditorEvent.h"
#include "drawinglib/events/PlayerEvent.h"
#include "drawinglib/players/IFramePlayer.h"
#include "drawinglib/tools/EditorTools.h"
#include "drawinglib/tools/Tool.h"
#include "drawinglib/utilities/DrawingHelper.h"

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {
// The configuration key that setLink writes and link reads.
const QString LINK = QStringLiteral("Link");

constexpr auto finiteOr = &DrawingHelper::finiteOr;
} // namespace

EditorController::EditorController(std::shared_ptr<Story> story, std::shared_ptr<IFramePlayer> player)
    : _story(std::move(story)), _player(std::move(player)), _geometry(_story), _selectMode(SelectMode::SINGLE),
      _editorMode(EditorMode::EDITING)
{
    Configuration &configuration = Configuration::Instance();
    _editorQuality = configuration.getProperty(QStringLiteral("Quality")).toString();
    // LinkTo starts at the story's number of frames, or at 0 without a story.
    configuration.setProperty(QStringLiteral("LinkTo"), _story ? _story->numFrames() : 0);
}

// Covers a controller destroyed without dispose. After dispose the token is 0, so the listener is
// not removed twice.
EditorController::~EditorController()
{
    if (_player && _stopToken)
        _player->events().removeEventListener(_stopToken);
}

// A factory that was set gets the first try; when it returns null for a name, the standard tool is
// made. That one receives only a weak reference, so the tool and the controller do not keep each
// other alive through it.
std::shared_ptr<Tool> EditorController::makeTool(const QString &name)
{
    if (_toolFactory)
        if (std::shared_ptr<Tool> tool = _toolFactory(*this, name))
            return tool;
    return EditorTools::make(weak_from_this(), name);
}

void EditorController::edit()
{
    // Without a view factory _editorView can stay null, which is why the methods here test it
    // before each use.
    if (_viewFactory)
        _editorView = _viewFactory(*this);
    // A canvas that is a framework view becomes this controller's view: it
    // fills the parent view it joins here, and dispose takes it out again.
    if (auto shown = std::dynamic_pointer_cast<View>(_editorView)) {
        _view = shown;
        shown->setPercentSize(true);
        if (_parentView)
            _parentView->addChild(shown);
    }
    if (_player) {
        // The player needs the frames before the first editFrame below, as the current frame is
        // looked up through the player's number.
        _player->addFrames(0, _story->frames());
        // The listener holds the controller weakly, so the player cannot keep it alive.
        std::weak_ptr<EditorController> self = weak_from_this();
        _stopToken = _player->events().addEventListener(PlayerEvent::STOP, [self](Event &) {
            if (auto controller = self.lock())
                controller->onPlayerStop();
        });
    }
    // The first frame is set up before begin, so the view starts with a frame and a group to show.
    // An empty story skips this.
    if (!_story->frames().empty())
        editFrame(_story->frames().front());
    if (_editorView)
        _editorView->begin();
}

void EditorController::dispose()
{
    ApplicationController::dispose();
    if (_player && _stopToken)
        _player->events().removeEventListener(_stopToken);
    _stopToken = 0;
    if (_pictureImport)
        _pictureImport->dispose();
    _lifetime.end();
}

// ---- state -----------------------------------------------------------------

int EditorController::frameNumber() const
{
    // Without a player the first frame counts as the current one.
    return _player ? int(_player->frameNumber()) : 0;
}

// Null when the player's number lies outside the story, as with an empty story.
std::shared_ptr<Frame> EditorController::currentFrame() const
{
    const int n = frameNumber();
    const auto &frames = _story->frames();
    return n >= 0 && n < int(frames.size()) ? frames[size_t(n)] : nullptr;
}

// A frame's tree starts with the shell group as its first component, and the base group is the
// shell's first child. The Canvas and template groups are then found in the base by id. If a level
// is missing or no Group, the lookups that build on it return null.
std::shared_ptr<Group> EditorController::shellGroup() const
{
    auto frame = currentFrame();
    return frame && !frame->components().empty() ? std::dynamic_pointer_cast<Group>(frame->components().front())
                                                  : nullptr;
}

std::shared_ptr<Group> EditorController::baseGroup() const
{
    auto shell = shellGroup();
    return shell ? std::dynamic_pointer_cast<Group>(shell->getChildComponentAtIndex(0)) : nullptr;
}

std::shared_ptr<Group> EditorController::canvasGroup() const
{
    auto base = baseGroup();
    return base ? std::dynamic_pointer_cast<Group>(base->getChildComponent(DrawingConstants::CANVAS_GROUP)) : nullptr;
}

std::shared_ptr<Group> EditorController::templateGroup() const
{
    auto base = baseGroup();
    return base ? std::dynamic_pointer_cast<Group>(base->getChildComponent(DrawingConstants::TEMPLATE_GROUP))
                : nullptr;
}

// Not a plain getter: it looks the stored group up by its path in the current frame and stores
// what it finds. After a frame change this swaps the old frame's instance for the matching one, or
// for the frame's initial group when there is no match.
std::shared_ptr<Group> EditorController::currentGroup()
{
    auto frame = currentFrame();
    if (!frame)
        return _currentGroup;
    std::shared_ptr<Group> found = _currentGroup ? TreePath::findGroup(TreePath::of(_currentGroup), *frame) : nullptr;
    if (!found)
        found = getInitialGroup(*frame);
    _currentGroup = found;
    return found;
}

// Without a view the scale reads as 1 and setting it does nothing.
double EditorController::currentScale() const
{
    return _editorView ? Helper::toPrecision(_editorView->canvasScale(), 100) : 1;
}

void EditorController::setCurrentScale(double scale)
{
    if (_editorView)
        _editorView->setCanvasScale(Helper::toPrecision(scale, 100));
}

double EditorController::initialScale() const
{
    return _editorView ? Helper::toPrecision(_editorView->initialScale(), 100) : 1;
}

// ---- frames and playback -----------------------------------------------------

std::shared_ptr<Group> EditorController::getInitialGroup(const Frame &frame) const
{
    // Prefers the Canvas and falls back to the base group; null when the frame has no shell or
    // base.
    if (frame.components().empty())
        return nullptr;
    auto shell = std::dynamic_pointer_cast<Group>(frame.components().front());
    auto base = shell ? std::dynamic_pointer_cast<Group>(shell->getChildComponentAtIndex(0)) : nullptr;
    if (!base)
        return nullptr;
    auto canvas = std::dynamic_pointer_cast<Group>(base->getChildComponent(DrawingConstants::CANVAS_GROUP));
    return canvas ? canvas : base;
}

// Moves the editor to the frame, or renders it again when it is already the current one. The tool
// is off throughout and comes back once the group is settled; the selection is restored last.
void EditorController::editFrame(const std::shared_ptr<Frame> &frame)
{
    if (!frame)
        return;
    // A copy, because editGroup below empties _selected.
    const std::vector<std::shared_ptr<Component>> selection = _selected;
    const bool differs = frame != currentFrame();
    if (!_currentGroup)
        _currentGroup = getInitialGroup(*frame);
    const std::shared_ptr<Group> oldGroup = _currentGroup;
    deactivateTool();

    bool walked = false;
    // Climbs until the group or an ancestor has a counterpart in the frame: editing B inside A,
    // with A but not B in the new frame, ends at A. Climbing past the top leaves null, and the
    // initial group steps in.
    while (_currentGroup && !TreePath::find(TreePath::of(_currentGroup), *frame)) {
        _currentGroup = _currentGroup->parent();
        walked = true;
    }
    if (!_currentGroup)
        _currentGroup = getInitialGroup(*frame);
    if (walked)
        sendSelect(nullptr);

    if (differs) {
        clearStack();
        if (_editorView)
            _editorView->setLockZoom(true);
        // The old group is fitted while the frame being left is still current, since the geometry
        // works with the current frame; renderFrame moves on from it.
        shrinkGroup(oldGroup);
        renderFrame(frame);
        // Starting again from the old group lets currentGroup resolve its path in the frame that
        // is now current.
        _currentGroup = oldGroup;
        // editGroup can come back here through expandGroupToParent and refresh. refresh passes the
        // current frame, so that inner call takes the other branch and the recursion ends.
        if (auto group = currentGroup())
            editGroup(group, true);
        sendEditorEvent(EditorEvent::FRAME_CHANGED);
    } else {
        renderFrame(frame);
    }
    if (_editorView) {
        _editorView->drawEditGroup(_currentGroup);
        _editorView->redrawMask();
    }
    activateTool();
    // select finds each component by its path and skips those the frame does not have, so the
    // selection carries over as far as it can.
    for (const auto &component : selection)
        select(component);
    if (_editorView)
        _editorView->redrawOverlays();
}

void EditorController::editFrameNumber(int index)
{
    if (index >= 0 && index < _story->numFrames())
        editFrame(_story->frames()[size_t(index)]);
}

// The player gets the frame's index, which currentFrame reads back through frameNumber; the view
// follows after it. A frame that is not in the story leaves the player where it was.
void EditorController::renderFrame(const std::shared_ptr<Frame> &frame)
{
    const auto &frames = _story->frames();
    const auto it = std::find(frames.begin(), frames.end(), frame);
    if (it != frames.end() && _player)
        _player->renderFrame(unsigned(it - frames.begin()));
    if (_editorView)
        _editorView->renderFrame(frame);
}

void EditorController::refresh()
{
    if (auto frame = currentFrame())
        editFrame(frame);
}

// Stops at the last frame without wrapping round, and sends CHANGE only after the new frame is
// being edited.
void EditorController::nextFrame()
{
    const int next = frameNumber() + 1;
    if (next >= _story->numFrames())
        return;
    editFrame(_story->frames()[size_t(next)]);
    PlayerEvent event(PlayerEvent::CHANGE, next);
    dispatchEvent(event);
}

void EditorController::emptyHistory()
{
    // Entries point at other frames by index; once the frame list has changed
    // they could reach the wrong frames or one that is gone.
    _history.clear();
    if (_editorView)
        _editorView->updateHistoryButtons();
}

// With frame 2 current, the player receives the copy at index 3.
void EditorController::addFrame()
{
    if (!currentFrame())
        return;
    const int index = frameNumber();
    std::shared_ptr<Frame> copy = _story->insertFrameCopy(index);
    if (!copy)
        return;
    if (_player)
        _player->addFrame(unsigned(index + 1), copy);
    // Must be set because the history is emptied next: with no entries left, isDirty would
    // otherwise report an unchanged story.
    _framesChanged = true;
    emptyHistory();
    Helper::sleep(100, [this] { clearStack(); }, watch());
    if (_editorView)
        _editorView->showTip(QStringLiteral("Frame added"), 500);
}

// The last remaining frame cannot be removed, so the editor keeps a frame to work on.
void EditorController::removeFrame()
{
    const int n = _story->numFrames();
    if (n <= 1)
        return;
    const int index = frameNumber();
    if (!_story->removeFrameAt(index))
        return;
    if (_player) {
        _player->removeFrame(unsigned(index + 1));
        // Removing the last frame leaves the player's index past the end, so it goes to the new
        // last one: of four frames, removing index 3 renders index 2.
        if (index == n - 1)
            _player->renderFrame(unsigned(n - 2));
    }
    _framesChanged = true;
    emptyHistory();
    Helper::sleep(100, [this] { clearStack(); }, watch());
    if (_editorView)
        _editorView->showTip(QStringLiteral("Frame removed"), 750);
}

void EditorController::shrinkEditedGroups()
{
    // The chain runs from the edited group outwards and is complete before the first group
    // shrinks. Working from the inside out fits each outer group to children that already have
    // their final size.
    std::shared_ptr<Group> group = currentGroup();
    std::vector<std::shared_ptr<Group>> chain;
    for (auto at = group; at && at->id() != DrawingConstants::CANVAS_GROUP &&
                          at->id() != DrawingConstants::BASE_GROUP && at->id() != DrawingConstants::SHELL_GROUP;
         at = at->parent())
        chain.push_back(at);
    for (const auto &at : chain)
        shrinkGroup(at);
}

// Starts playback, or from the last frame first goes back to the beginning. A story of one frame
// has nothing to play.
void EditorController::play()
{
    if (_story->numFrames() <= 1 || !_player)
        return;
    deactivateTool();
    // A second press during the wait replaces the start still pending, so playback is not started
    // twice.
    cancelPendingPlay();
    // Goes to frame 0 and calls play again after 100 ms. With at least two frames, index 0 is not
    // the last, so the second call goes on to play.
    if (frameNumber() == _story->numFrames() - 1) {
        _player->changeFrame(0);
        editFrameNumber(0);
        _pendingPlay = Helper::sleep(
            100,
            [this] {
                // Cleared before play, which would otherwise cancel the very timer that is
                // running.
                _pendingPlay = 0;
                play();
            },
            watch());
        return;
    }
    if (_editorView) {
        _editorView->removeOverlays();
        _editorView->renderAsComponents();
        _editorView->setMaskAlpha(1);
    }
    clearStack();
    // The group being edited is spread over its parent; it must be fitted to
    // its children again before the Canvas takes over, or it is saved spread.
    shrinkEditedGroups();
    _currentGroup = canvasGroup();
    if (_editorView)
        _editorView->zoomToComponent(_currentGroup);
    _player->play();
}

void EditorController::cancelPendingPlay()
{
    if (_pendingPlay)
        Helper::cancel(_pendingPlay);
    _pendingPlay = 0;
}

void EditorController::stop()
{
    // A stop while the start from the first frame is still to come is a stop too.
    cancelPendingPlay();
    if (_player)
        _player->stop();
    // Called directly as well as by the player's STOP event, so editing resumes even without a
    // player.
    onPlayerStop();
}

// Undoes what play set up: the mask gets its editing alpha back, the selector replaces the tool
// that play switched off, and editGroup takes up the current group again.
void EditorController::onPlayerStop()
{
    if (_editorView)
        _editorView->setMaskAlpha(IEditorView::MASK_ALPHA);
    setTool(makeTool(Tool::SELECTOR_TOOL));
    if (auto group = currentGroup())
        editGroup(group);
}

// ---- tools and predicates --------------------------------------------------

void EditorController::deactivateTool()
{
    if (std::shared_ptr<Tool> tool = _currentTool)
        tool->deactivate();
}

void EditorController::activateTool()
{
    if (std::shared_ptr<Tool> tool = _currentTool)
        tool->activate();
}

// Swaps the tools and announces the new one, unless it has the same name as the old and forceEvent
// is off. A null tool changes nothing. The very first tool counts as a change.
void EditorController::setTool(const std::shared_ptr<Tool> &tool, bool forceEvent)
{
    if (!tool)
        return;
    // Kept alive here: a tool's activation may set another tool at once.
    const std::shared_ptr<Tool> previous = _currentTool;
    const std::shared_ptr<Tool> next = tool;
    bool changed = true;
    if (previous) {
        if (previous->name() != next->name())
            setToolChanged();
        changed = previous->name() != next->name();
        previous->deactivate();
    }
    _currentTool = next;
    next->activate();
    // If activating this tool has already set another, the nested call did the announcing; going
    // on would report a tool that is no longer current.
    if (_currentTool != next)
        return;
    if (forceEvent || changed) {
        EditorEvent event(EditorEvent::TOOL_SELECT, nullptr, next->name());
        dispatchEvent(event);
    }
    // Tested again because a TOOL_SELECT listener may have changed the tool as well.
    if (_currentTool == next)
        next->selectSubTool(_currentSubToolName);
}

bool EditorController::isCanvasMode()
{
    auto group = currentGroup();
    return group && group->id() == DrawingConstants::CANVAS_GROUP && _currentTool &&
           _currentTool->name() == Tool::SELECTOR_TOOL && _selected.empty();
}

// Spreading and fitting groups is not recorded and so does not count. Undoing each entry makes the
// story count as unchanged again, except after a frame was added or removed.
bool EditorController::isDirty() const
{
    return !_history.executionStack().empty() || _framesChanged;
}

// Judged by size alone: a group counts as spread when its width and height equal its parent's
// exactly, however it came to that size. The Canvas never counts.
bool EditorController::isExpanded() const
{
    if (!_currentGroup || _currentGroup->id() == DrawingConstants::CANVAS_GROUP)
        return false;
    auto parent = _currentGroup->parent();
    return parent && parent->width() == _currentGroup->width() && parent->height() == _currentGroup->height();
}

void EditorController::setLink(bool on)
{
    Configuration::Instance().setProperty(LINK, on);
}

bool EditorController::link() const
{
    return Helper::toBoolean(Configuration::Instance().getProperty(LINK));
}

void EditorController::sendSelect(const std::shared_ptr<Component> &component)
{
    sendEditorEvent(EditorEvent::COMPONENT_SELECT, component);
}

void EditorController::sendEditorEvent(const QString &type, const std::shared_ptr<Component> &component)
{
    EditorEvent event(type, component);
    dispatchEvent(event);
}

// ---- history -----------------------------------------------------------------

void EditorController::addCommand(const CommandPtr &command, bool record, bool clearRedo)
{
    addCommand(std::vector<CommandPtr>{command}, record, clearRedo);
}

// The route by which commands run and enter the history. One call makes one undo step, so commands
// that belong together must come in one list. Spreading and fitting groups pass false for both
// flags: such moves neither become undo steps nor cost the user the redo stack.
void EditorController::addCommand(const std::vector<CommandPtr> &commands, bool record, bool clearRedo)
{
    _history.run(commands, record, clearRedo);
    if (_editorView)
        _editorView->updateHistoryButtons();
}

// Where an undone or redone entry was made: its frame and group become the
// editor's again, with the tool and the canvas's picture brought up to date.
// True when that meant going to another frame.
bool EditorController::returnToContext(const std::shared_ptr<Group> &before, const EditHistory::Context &context)
{
    // Worked out before editFrame, which changes the current frame and would make the comparison
    // useless.
    const bool otherFrame = context.frame && context.frame != currentFrame();
    if (_currentTool && _currentTool->name() == Tool::SELECTOR_TOOL)
        _currentTool->deactivate();
    if (otherFrame) {
        deactivateTool();
        editFrame(context.frame);
        std::shared_ptr<Group> group = context.group;
        auto frame = currentFrame();
        std::shared_ptr<Group> found;
        // Looks for the entry's group in its frame and climbs to the parent while there is no
        // match. The search ends at the Canvas at the latest, and the frame's own Canvas serves
        // when nothing was found.
        while (group && frame) {
            found = TreePath::findGroup(TreePath::of(group), *frame);
            if (found || group->id() == DrawingConstants::CANVAS_GROUP)
                break;
            group = group->parent();
        }
        _currentGroup = found ? found : canvasGroup();
    } else if (context.group && context.group != before) {
        // Same frame but another group than the one being edited: both are fitted to their
        // children and the editor goes to the Canvas, where the change can be seen.
        deactivateTool();
        setTool(makeTool(Tool::SELECTOR_TOOL));
        shrinkEditedGroups();
        shrinkGroup(context.group);
        if (auto canvas = canvasGroup())
            editGroup(canvas);
    } else if (currentGroup() && currentGroup()->classDisplayName() == QStringLiteral("SketchGroup")) {
        // Inside a sketch the tool stays the same and is only activated again. The view's switch
        // between picture and components below is skipped for a sketch as well.
        activateTool();
    } else {
        setTool(makeTool(Tool::SELECTOR_TOOL));
        if (auto group = currentGroup())
            editGroup(group);
    }
    auto group = currentGroup();
    if (_editorView && !(group && group->classDisplayName() == QStringLiteral("SketchGroup"))) {
        _editorView->renderAsImage();
        _editorView->renderAsComponents();
    }
    return otherFrame;
}

// With nothing to undo, it leaves the edited group for the Canvas and takes the selector. With
// refresh off the commands are undone, but the editor stays where it is and no event is sent.
void EditorController::undo(bool refresh)
{
    if (_history.executionStack().empty()) {
        if (auto canvas = canvasGroup())
            editGroup(canvas);
        setTool(makeTool(Tool::SELECTOR_TOOL));
        return;
    }
    // Read before the commands run, as they may change the tree that currentGroup searches.
    const std::shared_ptr<Group> before = currentGroup();
    EditHistory::Context context;
    if (!_history.undo(context) || !refresh)
        return;
    // Going back to another frame empties the redo stack: its entries were
    // made in the frame left behind.
    if (returnToContext(before, context))
        _history.redoStack().clear();
    sendEditorEvent(EditorEvent::UNDO);
}

// Unlike undo, it does nothing on an empty stack, and it keeps the remaining redo entries even
// when it leads to another frame.
void EditorController::redo(bool refresh)
{
    if (_history.redoStack().empty())
        return;
    const std::shared_ptr<Group> before = currentGroup();
    EditHistory::Context context;
    if (!_history.redo(context) || !refresh)
        return;
    returnToContext(before, context);
    sendEditorEvent(EditorEvent::REDO);
}

// Only fills the command in; it runs when handed to addCommand. The group and frame noted here are
// where undo and redo return to, and the link flag is the one in force at this moment.
std::shared_ptr<PropertyCommand> EditorController::propertyCommand(const std::shared_ptr<Component> &component,
                                                                   const QString &name, const Value &value,
                                                                   const Value &oldValue)
{
    auto command = std::make_shared<PropertyCommand>();
    command->setType(PropertyCommand::SET_PROPERTY);
    command->setName(name);
    command->setValue(value);
    command->setOldValue(oldValue);
    command->setComponent(component);
    command->setFrameNumber(frameNumber());
    command->setStory(_story);
    command->setCurrentGroup(currentGroup());
    command->setCurrentFrame(currentFrame());
    command->setLink(link());
    return command;
}

// Here too the command is only prepared. The group argument is the one the component is added to,
// removed from or moved in, while the current group is noted separately for undo and redo.
CommandPtr EditorController::componentCommand(const QString &type, const std::shared_ptr<Component> &component,
                                              const std::shared_ptr<Group> &group)
{
    auto command = std::make_shared<ComponentCommand>();
    command->setType(type);
    command->setComponent(component);
    command->setGroup(group);
    command->setFrameNumber(frameNumber());
    command->setStory(_story);
    command->setCurrentGroup(currentGroup());
    command->setCurrentFrame(currentFrame());
    command->setLink(link());
    return command;
}

// ---- groups ------------------------------------------------------------------

GroupGeometry::Context EditorController::geometryContext() const
{
    // Passes the group as stored, without the lookup and update that currentGroup does.
    return {_currentGroup, currentFrame(), frameNumber()};
}

// Orders by position among the group's layers, so the order of selecting does not matter.
// Components with equal positions keep their given order, and without a group the list comes back
// unsorted.
std::vector<std::shared_ptr<Component>>
EditorController::sortByGroupDepth(const std::shared_ptr<Group> &group,
                                   std::vector<std::shared_ptr<Component>> components) const
{
    if (!group)
        return components;
    std::stable_sort(components.begin(), components.end(), [&](const auto &a, const auto &b) {
        return TreePath::indexOf(*group, a->id()) < TreePath::indexOf(*group, b->id());
    });
    return components;
}

// Moves the components into a new group as a single undo step. Undo runs the entry backwards: the
// children leave the group, the group goes, the components return to the edited group and get
// their old positions back.
std::shared_ptr<Group> EditorController::createGroup(const std::vector<std::shared_ptr<Component>> &components)
{
    auto edited = currentGroup();
    if (!edited || components.empty())
        return nullptr;
    const std::vector<std::shared_ptr<Component>> ordered = sortByGroupDepth(edited, components);
    std::vector<std::shared_ptr<PropertyCommand>> lefts;
    std::vector<std::shared_ptr<PropertyCommand>> tops;
    std::vector<CommandPtr> removals;
    for (const auto &component : ordered) {
        removals.push_back(componentCommand(ComponentCommand::REMOVE, component, edited));
        const Value stored = component->getProperties();
        // The old position is noted now, with an empty new value, because createFromComponents
        // changes it. If it moves a left of 100 to 20, the command ends up with 100 as the old
        // value and 20 as the new one.
        lefts.push_back(propertyCommand(component, PropertyNames::LEFT, Value(), stored.get(PropertyNames::LEFT)));
        tops.push_back(propertyCommand(component, PropertyNames::TOP, Value(), stored.get(PropertyNames::TOP)));
    }
    std::shared_ptr<Group> group = Group::createFromComponents(ordered);
    for (size_t i = 0; i < ordered.size(); ++i) {
        lefts[i]->setValue(ordered[i]->left());
        tops[i]->setValue(ordered[i]->top());
    }
    std::vector<CommandPtr> entry;
    for (size_t i = ordered.size(); i-- > 0;) {
        entry.push_back(tops[i]);
        entry.push_back(lefts[i]);
    }
    entry.insert(entry.end(), removals.begin(), removals.end());
    entry.push_back(componentCommand(ComponentCommand::ADD, group, edited));
    for (const auto &component : ordered)
        entry.push_back(componentCommand(ComponentCommand::ADD, component, group));
    // The group already holds the components, and the ADD commands are about to put them in again;
    // emptying it first keeps them from being there twice.
    group->setChildComponents({});
    addCommand(entry);
    return group;
}

// Replaces the group by its children in one undo step. The places are worked out while the group
// is still intact, since nothing runs until addCommand at the end; the child list therefore does
// not change under the loop.
void EditorController::ungroup(const std::shared_ptr<Group> &group)
{
    auto edited = currentGroup();
    if (!edited || !group)
        return;
    std::vector<CommandPtr> entry;
    entry.push_back(componentCommand(ComponentCommand::REMOVE, group, edited));
    for (const auto &child : group->getChildComponents()) {
        entry.push_back(componentCommand(ComponentCommand::ADD, child, edited));
        const GroupGeometry::Place place = GroupGeometry::placeInParent(*group, *child);
        const Value stored = child->getProperties();
        entry.push_back(propertyCommand(child, PropertyNames::LEFT, place.left, stored.get(PropertyNames::LEFT)));
        entry.push_back(propertyCommand(child, PropertyNames::TOP, place.top, stored.get(PropertyNames::TOP)));
        // An angle is written only when the geometry yields one; otherwise the child keeps its
        // own.
        if (place.angle)
            entry.push_back(
                propertyCommand(child, PropertyNames::ANGLE, *place.angle, stored.get(PropertyNames::ANGLE)));
    }
    addCommand(entry);
}

// Adds an empty group half the size of the edited one and centred in it: in 800 by 600 it measures
// 400 by 300 and sits at 200, 150. The size is set before the ADD command, so undo has only one
// step to take back.
std::shared_ptr<Group> EditorController::addGroup()
{
    auto edited = currentGroup();
    if (!edited)
        return nullptr;
    auto group = std::make_shared<Group>();
    group->create();
    const double w = edited->width() / 2;
    const double h = edited->height() / 2;
    group->setProperty(PropertyNames::WIDTH, w);
    group->setProperty(PropertyNames::HEIGHT, h);
    group->setProperty(PropertyNames::LEFT, edited->width() / 2 - w / 2);
    group->setProperty(PropertyNames::TOP, edited->height() / 2 - h / 2);
    addCommand(componentCommand(ComponentCommand::ADD, group, edited));
    select(group);
    return group;
}

void EditorController::clearGroup(const std::shared_ptr<Group> &group)
{
    if (!group)
        return;
    std::vector<CommandPtr> entry;
    const auto children = group->getChildComponents();
    // Removes from the last child to the first. Undo goes through the entry in reverse and so adds
    // them back from first to last, each after the ones below it.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        entry.push_back(componentCommand(ComponentCommand::REMOVE, *it, group));
    addCommand(entry);
    if (auto edited = currentGroup())
        editGroup(edited);
    if (_editorView)
        _editorView->renderAsComponents();
}

// Makes the group the edited one, empties the selection and spreads the group over its parent. The
// tool is off meanwhile; shapes and sketches then get the tool that suits them.
void EditorController::editGroup(const std::shared_ptr<Group> &group, bool noZoom)
{
    if (!group)
        return;
    const std::shared_ptr<Group> before = _currentGroup;
    deactivateTool();
    if (group != before && _editorView)
        _editorView->removeRedraw();
    _currentGroup = group;
    _selected.clear();
    if (_editorView) {
        if (!noZoom)
            _editorView->zoomToComponent(group);
        _editorView->setLockZoom(true);
    }
    // currentGroup looks the empty group up in the current frame. Only if it is that very instance
    // is it spread; for another instance just the outline of the edit group is drawn.
    if (group->numChildren() == 0 && group->classDisplayName() == QStringLiteral("Group")) {
        const std::shared_ptr<Group> instance = currentGroup();
        if (group != instance) {
            if (_editorView)
                _editorView->drawEditGroup(group);
        } else {
            expandGroupToParent(group);
        }
    } else {
        expandGroupToParent(group);
    }
    activateTool();
    // Announced only when a different group is edited, while GROUP_EDITED below goes out each
    // time.
    if (_currentGroup != before)
        sendSelect(group);
    if (group->classDisplayName() == QStringLiteral("Shape")) {
        setTool(makeTool(Tool::SELECTOR_TOOL));
    } else if (group->classDisplayName() == QStringLiteral("SketchGroup")) {
        std::shared_ptr<Tool> tool = makeTool(Tool::SKETCH_TOOL);
        setTool(tool);
        tool->selectSubTool(_currentSubToolName);
    }
    sendEditorEvent(EditorEvent::GROUP_EDITED, group);
}

// Leaves the edited group for its parent and ends with the group just left selected. The view's
// snapshot is added before the intermediate steps and removed after them.
void EditorController::editParentGroup()
{
    if (_editorView)
        _editorView->addSnapshot();
    deactivateTool();
    const std::shared_ptr<Group> left = currentGroup();
    shrinkGroup(left);
    // The path runs from the outermost group down to the parent, without shell and base. Leaving B
    // inside A on the Canvas edits the Canvas, then A, so that each group is spread over a parent
    // that has already been spread.
    std::vector<std::shared_ptr<Group>> path;
    for (auto at = left ? left->parent() : nullptr; at; at = at->parent())
        if (at->id() != DrawingConstants::SHELL_GROUP && at->id() != DrawingConstants::BASE_GROUP)
            path.insert(path.begin(), at);
    for (const auto &group : path)
        editGroup(group);
    if (_editorView)
        _editorView->removeSnapshot();
    setTool(makeTool(Tool::SELECTOR_TOOL));
    if (left)
        select(left);
}

void EditorController::expandGroupToParent(const std::shared_ptr<Group> &group, bool autoFlag)
{
    const std::vector<CommandPtr> commands = _geometry.expand(group, autoFlag, geometryContext());
    deactivateTool();
    if (!commands.empty())
        addCommand(commands, false, false);
    // Needed even without commands: it renders the frame and activates the tool that was switched
    // off above.
    refresh();
    sendEditorEvent(EditorEvent::GROUP_EXPANDED, group);
}

// Returns the commands without running them; that is left to the caller. shrinkGroupAtFrame works
// the same way.
std::vector<CommandPtr> EditorController::expandGroupAtFrame(const std::shared_ptr<Group> &group,
                                                             const std::shared_ptr<Frame> &frame, bool autoFlag)
{
    return _geometry.expandAtFrame(group, frame, autoFlag, geometryContext());
}

void EditorController::shrinkGroup(const std::shared_ptr<Group> &group)
{
    // The Canvas is the page: it never shrinks.
    if (!group || group->id() == DrawingConstants::CANVAS_GROUP)
        return;
    const std::vector<CommandPtr> commands = _geometry.shrink(group, geometryContext());
    // The tool stays off afterwards; whoever calls this puts it back, as editFrame and
    // editParentGroup do.
    deactivateTool();
    if (!commands.empty())
        addCommand(commands, false, false);
}

std::vector<CommandPtr> EditorController::shrinkGroupAtFrame(const std::shared_ptr<Group> &group,
                                                             const std::shared_ptr<Frame> &frame)
{
    return _geometry.shrinkAtFrame(group, frame, geometryContext());
}

void EditorController::redrawCurrentGroup()
{
    deactivateTool();
    auto group = currentGroup();
    if (!group)
        return;
    // The view must draw the group before clearGroup takes its children out, because that picture
    // is handed back to the emptied group at the end.
    if (_editorView) {
        _editorView->renderAsComponents();
        _editorView->renderAsRedraw(group);
    }
    clearGroup(group);
    editGroup(group);
    if (_editorView)
        _editorView->applyRedrawBitmapToGroup(group);
    sendEditorEvent(EditorEvent::GROUP_CLEARED, group);
}

// ---- selection, clipboard, layers ----------------------------------------------

void EditorController::select(const std::shared_ptr<Component> &component)
{
    auto frame = currentFrame();
    if (!frame || !component)
        return;
    // The component may be another frame's instance; what gets selected is the one at the same
    // path in the current frame. Without such a one nothing happens.
    std::shared_ptr<Component> instance = TreePath::find(TreePath::of(component), *frame);
    if (!instance)
        return;
    // A component is selected and announced once; selecting it again only redraws the overlays.
    const bool already = std::find(_selected.begin(), _selected.end(), instance) != _selected.end();
    if (!already)
        _selected.push_back(instance);
    if (_editorView)
        _editorView->redrawOverlays();
    if (!already)
        sendSelect(instance);
}

// Listeners hear of it only if something was selected, but the overlays are redrawn in either
// case.
void EditorController::clearSelection()
{
    const bool had = !_selected.empty();
    _selected.clear();
    if (had)
        sendSelect(nullptr);
    if (_editorView)
        _editorView->redrawOverlays();
}

// Puts copies on the clipboard rather than the components, so a later edit does not change what
// will be pasted. An empty list still clears the old content.
void EditorController::copy(const std::vector<std::shared_ptr<Component>> &components)
{
    Clipboard &clipboard = Clipboard::Instance();
    clipboard.clear();
    for (const auto &component : components)
        if (component)
            clipboard.add(Value(component->copy()));
}

// Each entry is an undo step of its own: after pasting three components, one undo takes back the
// last.
void EditorController::paste()
{
    ClipboardPaste paste(Clipboard::Instance());
    for (const auto &entry : paste.entries()) {
        // Asked anew for each entry, because refresh in the previous round may have replaced the
        // group's instance.
        auto edited = currentGroup();
        if (!edited)
            continue;
        std::shared_ptr<Component> made = paste.place(*entry, edited->width(), edited->height());
        addCommand(componentCommand(ComponentCommand::ADD, made, edited));
        refresh();
        select(made);
        if (_editorView)
            _editorView->zoomToComponent(edited);
    }
    // Comes after the loop, when the sources of the placed copies are known. It writes to the
    // story directly, so undo does not take it back.
    paste.listPictures(*_story);
}

// The shared path of the four layer moves: the type names the move, and it acts within the edited
// group as one undo step.
void EditorController::moveInLayers(const QString &type, const std::shared_ptr<Component> &component)
{
    auto edited = currentGroup();
    if (!component || !edited)
        return;
    addCommand(componentCommand(type, component, edited));
    refresh();
    if (_editorView) {
        _editorView->zoomToComponent(edited);
        _editorView->redrawOverlays();
    }
}

void EditorController::sendToFront(const std::shared_ptr<Component> &component)
{
    moveInLayers(ComponentCommand::SEND_TO_FRONT, component);
}

void EditorController::sendToBack(const std::shared_ptr<Component> &component)
{
    moveInLayers(ComponentCommand::SEND_TO_BACK, component);
}

void EditorController::sendForward(const std::shared_ptr<Component> &component)
{
    moveInLayers(ComponentCommand::SEND_FORWARD, component);
}

void EditorController::sendBackward(const std::shared_ptr<Component> &component)
{
    moveInLayers(ComponentCommand::SEND_BACKWARD, component);
}

// Removes from the component's own parent, which need not be the edited group. A component without
// a parent is left alone.
void EditorController::removeComponent(const std::shared_ptr<Component> &component)
{
    if (!component)
        return;
    auto parent = component->parent();
    if (!parent)
        return;
    addCommand(componentCommand(ComponentCommand::REMOVE, component, parent));
}

// Scales the shape to half the edited group's width, keeps its proportions and centres it. A shape
// of 120 by 90 in a group of 800 by 600 becomes 400 by 300 and sits at 200, 150.
void EditorController::addShape(const std::shared_ptr<Component> &component, const QString &shapeName)
{
    auto edited = currentGroup();
    if (!component || !edited)
        return;
    // Whole numbers only: a width of 0.8 counts as 0 and the shape is refused below.
    const double shapeW = std::trunc(finiteOr(component->width(), 0));
    const double shapeH = std::trunc(finiteOr(component->height(), 0));
    // A shape without width has no proportions to keep: its height would be
    // infinite or NaN and reach the stored kest.
    if (shapeW == 0)
        return;
    _currentShapeName = shapeName;
    component->setParent(edited);
    const double w = std::trunc(finiteOr(edited->width(), 0));
    const double h = std::trunc(finiteOr(edited->height(), 0));
    const double width = w / 2;
    const double height = std::trunc(width * shapeH / shapeW);
    component->setProperty(PropertyNames::WIDTH, width);
    component->setProperty(PropertyNames::HEIGHT, height);
    component->setProperty(PropertyNames::LEFT, w / 2 - std::trunc(width) / 2);
    component->setProperty(PropertyNames::TOP, h / 2 - std::trunc(height) / 2);
    component->draw();
    // A copy goes into the story; the component passed in only serves to work out the size and
    // drawing.
    std::shared_ptr<Component> made = component->copy();
    addCommand(componentCommand(ComponentCommand::ADD, made, edited));
    if (_editorView) {
        _editorView->zoomToComponent(edited);
        _editorView->createMask();
    }
    setTool(makeTool(Tool::SELECTOR_TOOL));
    select(made);
    // Set on the added copy directly, so this small change (400 becomes 400.1) is no undo step of
    // its own.
    made->setProperty(PropertyNames::WIDTH, component->width() + 0.1, true);
}

} // namespace kestro
