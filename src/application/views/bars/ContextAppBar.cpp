/*
 * Keeps a sliding row of buttons in step with the editor's open group, tool, sub-tool and
 * selection. Tool, selection, undo and redo events lead to buildView, which refreshes the row in
 * place when that context is unchanged and otherwise waits, slides the bar out, swaps the buttons
 * and slides it back. A request that falls due during a slide is remembered in _replayRequest and
 * taken up at its end. Presses travel through updateButtons to runAction, which changes the editor
 * and may thereby cause the next rebuild. Timers, listeners and the tween hang on one lifetime
 * that release() ends.
 */
#include "ContextAppBar.h"

#include "applib/application/views/View.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/application/views/forms/HelperTipForm.h"
#include "applib/managers/Configuration.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/application/controllers/EditorController.h"
#include "drawinglib/application/views/EditorView.h"
#include "drawinglib/application/views/forms/PropertyPreviewForm.h"
#include "drawinglib/common/DrawingConstants.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/events/EditorEvent.h"
#include "drawinglib/events/PlayerEvent.h"
#include "drawinglib/players/IFramePlayer.h"
#include "drawinglib/tools/Tool.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/Stage.h"
#include "platform/tween/Tween.h"

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {
// These names serve both as button names in showButtons and as the keys runAction compares, so a
// name must be changed for both uses at once.
const QString &RETURN = ContextAppBar::RETURN_BUTTON;
const QString CLEAR = QStringLiteral("Clear");
const QString NEW = QStringLiteral("New");
const QString &EDIT = ContextAppBar::EDIT_BUTTON;
const QString UNGROUP = QStringLiteral("Ungroup");
const QString GROUP = QStringLiteral("Group");
} // namespace

// Subscribes to the editor and to the player it has at this moment. Both are kept as weak
// references, so the bar does not keep them alive. Without an editor no listener is set up at all.
ContextAppBar::ContextAppBar(EditorController *editor) : AppBar(editor)
{
    setName(QStringLiteral("ContextAppBar"));
    if (!editor)
        return;
    _editor = editor->weak_from_this();
    listenOn(*editor, EditorEvent::TOOL_SELECT, &ContextAppBar::onToolSelect, _editorTokens);
    listenOn(*editor, EditorEvent::COMPONENT_SELECT, &ContextAppBar::onComponentSelect, _editorTokens);
    listenOn(*editor, EditorEvent::UNDO, &ContextAppBar::onHistoryChange, _editorTokens);
    listenOn(*editor, EditorEvent::REDO, &ContextAppBar::onHistoryChange, _editorTokens);
    listenOn(*editor, EditorEvent::FRAME_CHANGED, &ContextAppBar::onFrameChanged, _editorTokens);
    if (const std::shared_ptr<IFramePlayer> &player = editor->player()) {
        _player = player;
        listenOn(player->events(), PlayerEvent::PLAY, &ContextAppBar::onFramePlay, _playerTokens);
        listenOn(player->events(), PlayerEvent::STOP, &ContextAppBar::onFrameStop, _playerTokens);
    }
    // A position asked for before the bar had a parent can be worked out only now. The target
    // check ignores events that concern another object.
    _addedToken = addEventListener(QLatin1String(DisplayEvent::ADDED), [this](Event &e) {
        if (e.target() == this)
            applyPendingBottom();
    });
}

ContextAppBar::~ContextAppBar()
{
    release();
}

// Registers a member handler and stores its token in the list for that source, so release() can
// remove it from the same dispatcher. The watch is tested before the handler is called, since the
// source may outlive the bar.
void ContextAppBar::listenOn(EventDispatcher &source, const QString &type, void (ContextAppBar::*handler)(Event &),
                             std::vector<EventDispatcher::Token> &into)
{
    const Lifetime::Watch watch = alive();
    const EventDispatcher::Token token = source.addEventListener(type, [this, watch, handler](Event &e) {
        if (!watch.expired())
            (this->*handler)(e);
    });
    into.push_back(token);
}

// Ends the lifetime first, so no callback bound to it runs during the rest of the clean-up. It
// runs from dispose and again from the destructor; the zeroed ids and emptied lists leave the
// second run nothing to remove. An editor or player that has gone needs no removal.
void ContextAppBar::release()
{
    _lifetime.end();
    for (Clock::TimerId id : {_animateShowButtonsInterval, _showTimer, _restTimer, _previewTimer, _openPropertyTimer})
        Helper::cancel(id);
    _animateShowButtonsInterval = _showTimer = _restTimer = _previewTimer = _openPropertyTimer = 0;
    stopSlide();
    if (auto controller = _editor.lock())
        for (EventDispatcher::Token token : _editorTokens)
            controller->removeEventListener(token);
    if (auto player = _player.lock())
        for (EventDispatcher::Token token : _playerTokens)
            player->events().removeEventListener(token);
    _editorTokens.clear();
    _playerTokens.clear();
}

void ContextAppBar::dispose()
{
    // A second call returns here, so the base class is disposed once.
    if (_disposed)
        return;
    _disposed = true;
    // Every pending rebuild, slide, preview and retry ends here.
    release();
    removeEventListener(_addedToken);
    _addedToken = 0;
    closePreview();
    AppBar::dispose();
}

// ---- placement -------------------------------------------------------------

double ContextAppBar::parentHeight() const
{
    const DisplayObject *p = parent();
    if (!p)
        return 0;
    // A component reports its own layout height, and the stage is converted from pixels to the
    // bar's units: 1200 at scaleY 2 gives 600. A scale of 0 is treated as 1 to avoid the division.
    if (auto *component = dynamic_cast<const UIComponent *>(p))
        return component->componentHeight();
    if (auto *s = dynamic_cast<const Stage *>(p))
        return s->stageHeight() / (s->scaleY() != 0 ? s->scaleY() : 1);
    return p->height();
}

double ContextAppBar::bottom() const
{
    // Distance from the bar's lower edge to the parent's. In a parent 1000 high, a bar 100 high
    // has bottom 0 at y = 900 and -100 at y = 1000, just out of sight. Without a parent it answers
    // with the waiting value, or 0.
    if (!parent())
        return _bottomPending ? _pendingBottom : 0;
    return parentHeight() - y() - componentHeight();
}

void ContextAppBar::setBottom(double bottom)
{
    // The parent's height is needed to work out y, so without a parent the value is stored until
    // the ADDED event. A later call replaces the stored one.
    if (!parent()) {
        _bottomPending = true;
        _pendingBottom = bottom;
        return;
    }
    _bottomPending = false;
    setY(parentHeight() - bottom - componentHeight());
}

void ContextAppBar::applyPendingBottom()
{
    if (_bottomPending)
        setBottom(_pendingBottom);
}

double ContextAppBar::buttonSide()
{
    return Configuration::Instance().appButtonHeight() + BUTTON_EXTRA;
}

// ---- rebuild requests ------------------------------------------------------------

ContextAppBar::Context ContextAppBar::currentContext() const
{
    // Stays empty when the editor has gone, so callers can compare contexts without a check of
    // their own.
    Context context;
    auto controller = editor();
    if (!controller)
        return context;
    if (std::shared_ptr<Group> group = controller->currentGroup()) {
        context.group = group;
        context.groupId = group->id();
    }
    if (const std::shared_ptr<Tool> &tool = controller->currentTool())
        context.toolName = tool->name();
    context.subToolName = controller->currentSubToolName();
    // A null entry adds an empty id, which keeps the list as long as the selection.
    for (const auto &component : controller->selected())
        context.selectedIds.push_back(component ? component->id() : QString());
    return context;
}

// Compares ids and names. The same components selected in another order count as a change. Before
// the first recordContext the answer is false, so the first build goes through the slide.
bool ContextAppBar::sameContext() const
{
    if (!_hasContext)
        return false;
    const Context now = currentContext();
    return now.groupId == _last.groupId && now.toolName == _last.toolName && now.subToolName == _last.subToolName &&
           now.selectedIds == _last.selectedIds;
}

void ContextAppBar::recordContext()
{
    _last = currentContext();
    _hasContext = true;
}

bool ContextAppBar::isRebuildPending() const
{
    return _animateShowButtonsInterval != 0 && Helper::isActive(_animateShowButtonsInterval);
}

void ContextAppBar::buildView()
{
    if (_disposed)
        return;
    // The editor is back at the context last recorded, for example after a tool was switched and
    // switched back within the wait. The waiting slide is dropped and the buttons are refreshed
    // where they stand.
    if (sameContext()) {
        Helper::cancel(_animateShowButtonsInterval);
        _animateShowButtonsInterval = 0;
        showButtons();
        return;
    }
    // The latest request stands for the earlier ones still waiting.
    Helper::cancel(_animateShowButtonsInterval);
    _animateShowButtonsInterval = Helper::sleep(
        BUTTON_WAIT_DELAY,
        [this] {
            // Cleared first, so isRebuildPending() no longer counts a request that is being
            // carried out.
            _animateShowButtonsInterval = 0;
            if (_animating) {
                // Taken up when the slide ends, so that the row never stays
                // one for an older context.
                _replayRequest = true;
                return;
            }
            animateShowButtons();
        },
        alive());
}

// Runs one full exchange: out of sight, new buttons, back to rest. _animating stays set from here
// until the rest timer fires, which makes buildView postpone further slides.
void ContextAppBar::animateShowButtons()
{
    recordContext();
    _animating = true;
    // Below the parent's edge by the bar's height plus half the rest position: a bar 100 high
    // resting at 20 hides at -110.
    const double hidden = -componentHeight() - _startPosition / 2;
    // Zero stands for a rest position not yet taken. It is read before placeHidden moves the bar,
    // and with no row to slide out the bar is put out of sight at once.
    if (_startPosition == 0) {
        _startPosition = bottom();
        placeHidden();
    } else {
        slideTo(hidden);
    }
    // The extra 5 ms let the slide out, which lasts BUTTON_SHOW_DELAY, finish before the buttons
    // are exchanged.
    _showTimer = Helper::sleep(
        BUTTON_SHOW_DELAY + 5,
        [this] {
            _showTimer = 0;
            // showButtons returns early when there is no current tool, so the old row is removed
            // here in any case.
            clearRow();
            showButtons();
            // The row shows the context of this moment: a request about it
            // that came during the slide needs no second slide.
            recordContext();
            // Sets the starting point for the slide back in, whatever point the slide out had
            // reached.
            placeHidden();
            slideTo(_startPosition);
            _restTimer = Helper::sleep(
                BUTTON_SHOW_DELAY,
                [this] {
                    _restTimer = 0;
                    _animating = false;
                    // The flag is cleared before the call. buildView then compares with the
                    // context recorded for the new row, so a request that row already satisfies
                    // causes a refresh and no slide.
                    if (_replayRequest) {
                        _replayRequest = false;
                        buildView();
                    }
                },
                alive());
        },
        alive());
}

void ContextAppBar::placeHidden()
{
    // A tween still running would overwrite the position set next.
    stopSlide();
    setBottom(-componentHeight() - _startPosition / 2);
}

// Animates the distance from the bottom, not y. setBottom reads the parent's height at each step,
// so the slide stays right if that height changes on the way.
void ContextAppBar::slideTo(double to)
{
    stopSlide();
    _slide = Tween::create([this] { return bottom(); }, [this](double b) { setBottom(b); }, to, BUTTON_SHOW_DELAY,
                           Easing::standard(), alive());
    _slide->start();
}

void ContextAppBar::stopSlide()
{
    if (_slide)
        _slide->stop();
    _slide.reset();
}

// ---- the row ------------------------------------------------------------------

void ContextAppBar::clearRow()
{
    // The buttons are disposed while the groups still list them; the child list, the groups and
    // the single pointers are emptied afterwards.
    disposeButtons();
    Helper::clearContent(*this);
    _buttonGroup.clear();
    _barGroup.clear();
    _propertyBar.reset();
    _returnButton.reset();
    _redrawButton.reset();
    _newButton.reset();
    _editButton.reset();
    _ungroupButton.reset();
    _groupButton.reset();
}

// Rebuilds the row from the editor's present state. Buttons appear in the order they are built
// here, since each is placed by the count before it. Without an editor or a tool the existing row
// is left as it is.
void ContextAppBar::showButtons()
{
    auto controller = editor();
    if (_disposed || !controller)
        return;
    const std::shared_ptr<Tool> tool = controller->currentTool();
    if (!tool)
        return;
    clearRow();
    _properties.clear();
    _component.reset();
    _toolName.clear();

    const std::shared_ptr<Group> group = controller->currentGroup();
    const auto &selected = controller->selected();
    const bool nothingSelected = selected.empty();
    const QString toolName = tool->name();
    const QString groupKind = group ? group->classDisplayName() : QString();

    // Return is offered in any group but the canvas group. Clear needs a group with children and
    // an empty selection.
    if (group && group->id() != DrawingConstants::CANVAS_GROUP)
        _returnButton = buildButton(RETURN);
    if (nothingSelected && group && group->numChildren() > 0)
        _redrawButton = buildButton(CLEAR);
    // New appears with the sketch tool, or with the selector tool when nothing is selected inside
    // a plain Group.
    if (toolName == Tool::SKETCH_TOOL ||
        (toolName == Tool::SELECTOR_TOOL && nothingSelected && groupKind == QLatin1String("Group")))
        _newButton = buildButton(NEW, QStringLiteral("Group"));

    if (toolName == Tool::SELECTOR_TOOL) {
        if (controller->isCanvasMode()) {
            buildCanvasButtons();
        } else if (!nothingSelected) {
            // The first selected component alone decides which buttons a mixed selection gets.
            const QString kind = selected.front() ? selected.front()->classDisplayName() : QString();
            if (kind == QLatin1String("Group") || kind == QLatin1String("SketchGroup") || kind == QLatin1String("Shape"))
                _editButton = buildButton(EDIT);
            if (kind == QLatin1String("Group"))
                _ungroupButton = buildButton(UNGROUP);
            buildPropertyButtons();
        }
    } else if (toolName == Tool::GROUP_TOOL) {
        if (!nothingSelected)
            _groupButton = buildButton(GROUP);
    } else if (toolName == Tool::SKETCH_TOOL) {
        buildPropertyButtons();
    }

    const double n = double(_buttonGroup.size());
    // Past MAX_BUTTONS the bar grows with its row: 8 buttons at an appButtonHeight of 60 and
    // padding 12 give 480 + 108 = 588. Otherwise it keeps the app's width.
    if (int(_buttonGroup.size()) > MAX_BUTTONS)
        setWidth(n * Configuration::Instance().appButtonHeight() + appBarPadding * (n + 1));
    else
        setWidth(appWidth);
    // A shorter row than the last one the bar was slid along starts in sight.
    const double P = parent() ? parentWidth() : double(appWidth);
    // With a parent 400 wide and a bar of 588, x may range from -188 to 0. A bar no wider than its
    // parent has a lower bound of 0 as well, which brings it back to x = 0.
    setX(std::clamp(x(), std::min(0.0, P - componentWidth()), 0.0));
    drawBackground();
    applyEllipses();
}

std::shared_ptr<AppButton> ContextAppBar::buildButton(const QString &name, const QString &helpLabel)
{
    // The count before this button is added, which makes it the button's index. The push_back
    // below moves the next one a place to the right.
    const double n = double(_buttonGroup.size());
    const double side = buttonSide();
    auto button = std::make_shared<AppButton>(_controller);
    button->setName(name);
    // Only a null label falls back to the name; an empty but non-null one is kept.
    button->helpLabel = helpLabel.isNull() ? name : helpLabel;
    button->showTips = true;
    button->delayTips = _delayTips;
    button->selectable = false;
    button->backgroundAlpha = 1;
    button->setSize(side, side);
    // Two thirds of the padding stand before each button: for index 2, side 60 and padding 12, x
    // is 120 + 3 * 8 = 144. Vertically the button is centred in the bar.
    button->setPosition(n * side + (n + 1) * (2.0 / 3.0 * appBarPadding), (componentHeight() - side) / 2);
    button->buildView();
    watchButton(button);
    addChild(button);
    _buttonGroup.push_back(button);
    return button;
}

// ---- presses and actions ------------------------------------------------------------

void ContextAppBar::updateButtons(AppButton *button)
{
    // button may be null, as when a frame changes: the base class step still runs but no action
    // follows.
    if (_disposed)
        return;
    // An action may rebuild the row, which lets go of the pressed button
    // while its press is still being reported.
    const std::shared_ptr<DisplayObject> pressed = button ? button->shared_from_this() : nullptr;
    // Read before the bar's own step hides every sub-bar.
    _propertyBarWasShown = button && _propertyBar && _propertyBar->visible() && _propertyBar->name() == button->name();
    AppBar::updateButtons(button);
    // pressProperty is asked first, and a true answer means the press is dealt with. Other buttons
    // are carried on by name.
    if (pressProperty(button) || !button)
        return;
    runAction(button->name());
}

// Maps a button's name to an editor call, using the group and selection of this moment and not
// those the row was built for. An unknown name does nothing.
void ContextAppBar::runAction(const QString &name)
{
    auto controller = editor();
    if (!controller)
        return;
    const std::shared_ptr<Group> group = controller->currentGroup();
    // The row may have been built for a selection that has gone since.
    const std::shared_ptr<Component> first =
        controller->selected().empty() ? nullptr : controller->selected().front();
    if (name == CLEAR) {
        if (group)
            controller->clearGroup(group);
    } else if (name == NEW) {
        // In a SketchGroup the tool goes to the selector and back, so the sketch tool is set
        // afresh; the tip is added only when the editor's view is a View. Any other group, or
        // none, goes to addGroup.
        if (group && group->classDisplayName() == QLatin1String("SketchGroup")) {
            controller->setTool(controller->makeTool(Tool::SELECTOR_TOOL));
            controller->setTool(controller->makeTool(Tool::SKETCH_TOOL));
            if (auto view = std::dynamic_pointer_cast<View>(controller->editorView())) {
                auto tip = std::make_shared<HelperTipForm>(controller.get(), QStringLiteral("Editing new group"));
                view->addForm(tip, false);
            }
        } else {
            controller->addGroup();
        }
    } else if (name == EDIT) {
        // An empty selection, or a first component that is not a Group, makes this cast null and
        // leaves the editor alone.
        if (auto opened = std::dynamic_pointer_cast<Group>(first))
            controller->editGroup(opened);
    } else if (name == GROUP) {
        // Copied, so the list handed to createGroup cannot change if the editor alters its
        // selection meanwhile.
        const std::vector<std::shared_ptr<Component>> selection = controller->selected();
        if (selection.empty())
            return;
        std::shared_ptr<Group> made = controller->createGroup(selection);
        controller->setTool(controller->makeTool(Tool::SELECTOR_TOOL));
        // Selected after the tool change, so the new group is the last thing chosen. Nothing is
        // selected when no group was made.
        if (made)
            controller->select(made);
    } else if (name == UNGROUP) {
        auto selectedGroup = std::dynamic_pointer_cast<Group>(first);
        if (!selectedGroup)
            return;
        // Read before the ungrouping, because the group may have no parent afterwards. The parent
        // is then opened for editing.
        const std::shared_ptr<Group> parentGroup = selectedGroup->parent();
        controller->ungroup(selectedGroup);
        if (parentGroup)
            controller->editGroup(parentGroup);
    } else if (name == RETURN) {
        controller->editParentGroup();
    }
}

// ---- events ------------------------------------------------------------------

void ContextAppBar::onToolSelect(Event &)
{
    // Several events from one user step fall within the same wait and end in a single slide, since
    // buildView restarts the wait each time.
    buildView();
}

void ContextAppBar::onComponentSelect(Event &)
{
    buildView();
}

void ContextAppBar::onHistoryChange(Event &)
{
    // Undo and redo can change things outside the compared context, such as the number of children
    // that decides on Clear. The refresh in place takes those up.
    buildView();
}

void ContextAppBar::onFrameChanged(Event &)
{
    // Passes no button, so this refreshes the buttons' state without running an action.
    updateButtons();
}

void ContextAppBar::onFramePlay(Event &)
{
    // Visibility is separate from the sliding position: rebuilds go on while the bar is hidden,
    // and it reappears with the current row when playing stops.
    setVisible(false);
}

void ContextAppBar::onFrameStop(Event &)
{
    setVisible(true);
}

} // namespace kestro
