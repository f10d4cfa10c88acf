/*
 * Turns mouse input on the edited group into stroke components and history entries. A press makes
 * the stroke, and the sketch group if there is none yet; moves stretch it and widen two sets of
 * bounds, the stroke's and the group's; the release rebases it to its own corner and records it.
 * Drawing therefore runs in group coordinates, and the recorded stroke is relative to its LEFT and
 * TOP. On leaving, deactivate shrinks a group made here round its strokes and, if the history
 * allows, replaces the recorded entries, so it has to run while _sketchGroup, _recorded and the
 * group bounds are still set.
 */
#include "SketchTool.h"

#include "IToolHost.h"

#include "applib/utilities/Helper.h"
#include "drawinglib/application/views/IEditorView.h"
#include "drawinglib/commands/ComponentCommand.h"
#include "drawinglib/common/PropertyNames.h"
#include "drawinglib/components/ComponentFactory.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/graphics/Container.h"
#include "drawinglib/components/Sketch.h"
#include "drawinglib/components/SketchGroup.h"
#include "drawinglib/events/EditorEvent.h"
#include "drawinglib/managers/Components.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Stage.h"

#include <cmath>

namespace kestro {

namespace {
// These names serve both as keys for ComponentFactory and, with "Tool" appended, as the names sent
// in tool events, so changing one affects both.
const QString SKETCH = QStringLiteral("Sketch");
const QString SKETCH_FILL = QStringLiteral("SketchFill");
const QString SKETCH_ARROW = QStringLiteral("SketchArrow");
const QString LINE = QStringLiteral("Line");
const QString ARROW = QStringLiteral("Arrow");
const QString RECTANGLE = QStringLiteral("Rectangle");
const QString CIRCLE = QStringLiteral("Circle");

double r(double x)
{
    return Helper::toPrecision(x, 2);
}

// Picks the kinds stored as a point list. The others are stored as two ends (Line, Arrow) or as a
// box (Rectangle, Circle), and the press, move and release handlers all branch this way.
bool isFreeHand(const QString &name)
{
    return name == SKETCH || name == SKETCH_FILL || name == SKETCH_ARROW;
}

QString joined(const std::vector<double> &points)
{
    // The comma goes before every number but the first, so n numbers give n - 1 commas and an
    // empty list gives an empty text.
    QString text;
    for (size_t i = 0; i < points.size(); ++i) {
        if (i)
            text += QLatin1Char(',');
        text += Value(points[i]).toString();
    }
    return text;
}
} // namespace

const QStringList &SketchTool::subToolNames()
{
    static const QStringList names{SKETCH, SKETCH_FILL, SKETCH_ARROW, LINE, ARROW, RECTANGLE, CIRCLE};
    return names;
}

SketchTool::SketchTool(std::weak_ptr<IToolHost> controller) : Tool(std::move(controller), Tool::SKETCH_TOOL) {}

SketchTool::~SketchTool()
{
    // After a deactivate the tokens are already cleared and these calls do nothing; they matter
    // for a tool destroyed while still listening.
    stopStroke();
    stopPresses();
    if (auto controller = editor(); controller && _groupEditedToken)
        controller->events().removeEventListener(_groupEditedToken);
}

// ---- activation --------------------------------------------------------------

bool SketchTool::activate()
{
    Tool::activate();
    auto controller = editor();
    if (!controller)
        return true;
    auto group = controller->currentGroup();
    // The current group takes the presses even when it is no sketch group, because the first press
    // is what creates one.
    listenForPresses(group);
    // A token that is still set means the listener is in place, so repeated activation does not
    // add a second one. The handler tests the watch before it touches the tool through this.
    if (!_groupEditedToken) {
        const Lifetime::Watch alive = _lifetime.watch();
        _groupEditedToken = controller->events().addEventListener(EditorEvent::GROUP_EDITED, [this, alive](Event &) {
            if (!alive.expired())
                onGroupModified();
        });
    }
    attach();
    _originalGroup = group;
    if (_componentName.isEmpty())
        _componentName = SKETCH;
    return true;
}

void SketchTool::attach()
{
    auto controller = editor();
    auto group = controller ? controller->currentGroup() : nullptr;
    // When the edited group already is a sketch group, strokes go into it. Clearing _newGroup
    // keeps deactivate from tightening that group and from leaving it for its parent.
    if (std::dynamic_pointer_cast<SketchGroup>(group)) {
        _sketchGroup = group;
        _newGroup = false;
    }
}

bool SketchTool::deactivate()
{
    Tool::deactivate();
    auto controller = editor();
    // A stroke still under the finger is ended as if released on the group:
    // its listeners must not outlive the tool's activity.
    if (_component)
        onMouseUp();
    stopStroke();
    // Listening ends before the tightening below, so nothing the undos and new commands set off
    // can reach onGroupModified. The zeroed token lets the next activate register again.
    if (controller && _groupEditedToken)
        controller->events().removeEventListener(_groupEditedToken);
    _groupEditedToken = 0;
    // This has to follow onMouseUp, which records the last stroke, and precede the resets below,
    // which drop the group and the entries it works on.
    if (_newGroup && _sketchGroup)
        applySketchGroupCommand();
    stopPresses();
    // The parent becomes the edited group only if the sketch group still is; a group chosen
    // elsewhere in the meantime is left alone.
    if (controller && _newGroup && _sketchGroup && controller->currentGroup() == _sketchGroup)
        controller->setCurrentGroup(_sketchGroup->parent());
    _sketchGroup.reset();
    _recorded.clear();
    _groupCreated = false;
    _newGroup = true;
    return true;
}

void SketchTool::selectSubTool(const QString &name)
{
    // A name no chooser offers draws free-hand rather than nothing.
    _componentName = subToolNames().contains(name) ? name : SKETCH;
    auto controller = editor();
    if (!controller)
        return;
    // The edited group may have changed since the last call; if its display object is the same,
    // this does nothing.
    listenForPresses(controller->currentGroup());
    // Choosing "Line" announces "LineTool"; an unknown name announces "SketchTool", since the
    // fallback has already been applied.
    EditorEvent event(EditorEvent::TOOL_SELECT, nullptr, _componentName + QStringLiteral("Tool"));
    controller->events().dispatchEvent(event);
}

void SketchTool::onGroupModified()
{
    auto controller = editor();
    auto group = controller ? controller->currentGroup() : nullptr;
    // Any other kind of group leaves _sketchGroup as it was; onMouseDown later drops it if it is
    // no longer in its parent.
    if (std::dynamic_pointer_cast<SketchGroup>(group))
        _sketchGroup = group;
}

void SketchTool::beginNewSketch()
{
    auto controller = editor();
    auto view = editorView();
    // Read before deactivate, which clears _sketchGroup.
    auto parent = _sketchGroup ? _sketchGroup->parent() : nullptr;
    deactivate();
    if (parent && controller && view) {
        // Scale and scroll positions are saved before the parent is made current and drawn, then
        // put back, so the user's view of the canvas stays where it was.
        const double scale = controller->currentScale();
        const double h = view->horizontalScrollPosition();
        const double v = view->verticalScrollPosition();
        controller->setCurrentGroup(parent);
        view->drawEditGroup(parent);
        controller->setCurrentScale(scale);
        view->setHorizontalScrollPosition(h);
        view->setVerticalScrollPosition(v);
    }
    // The parent is now the edited group, so unless it is a sketch group itself, the next press
    // makes a fresh one.
    activate();
}

// ---- listening ---------------------------------------------------------------

void SketchTool::listenForPresses(const std::shared_ptr<Group> &group)
{
    std::shared_ptr<DisplayObject> shown = group ? group->displayObject() : nullptr;
    // A display object that has been destroyed locks to null and so never matches, which forces a
    // new registration. A null group falls through and merely ends the listening.
    if (shown && shown == _pressSource.lock() && _pressToken)
        return;
    stopPresses();
    if (!shown)
        return;
    const Lifetime::Watch alive = _lifetime.watch();
    _pressSource = shown;
    _pressToken = shown->addEventListener(QString::fromLatin1(MouseEvent::MOUSE_DOWN), [this, alive](Event &event) {
        if (!alive.expired())
            onMouseDown(event);
    });
}

void SketchTool::stopPresses()
{
    if (auto source = _pressSource.lock(); source && _pressToken)
        source->removeEventListener(_pressToken);
    // Cleared even when the source is gone, because a leftover token would make later checks
    // believe a listener exists.
    _pressToken = 0;
    _pressSource.reset();
}

void SketchTool::stopStroke()
{
    // Without a stroke the token list is empty and nothing happens, so callers need not check
    // first.
    if (auto stage = _strokeStage.lock())
        for (EventDispatcher::Token token : _strokeTokens)
            stage->removeEventListener(token);
    _strokeTokens.clear();
    _strokeStage.reset();
}

QPointF SketchTool::toGroup(QPointF stagePosition) const
{
    auto controller = editor();
    auto group = controller ? controller->currentGroup() : nullptr;
    auto shown = group ? group->displayObject() : nullptr;
    // Without a group or its display object the stage position is returned unconverted.
    return shown ? shown->globalToLocal(stagePosition) : stagePosition;
}

bool SketchTool::insideGroup(QPointF p) const
{
    auto controller = editor();
    auto group = controller ? controller->currentGroup() : nullptr;
    if (!group)
        return false;
    // The edges count as inside: with a width of 100, x = 100 is accepted and x = 100.1 is not.
    return !(p.x() < 0 || p.y() < 0 || p.x() > group->width() || p.y() > group->height());
}

void SketchTool::sendToolEvent(const QString &type)
{
    if (auto controller = editor()) {
        EditorEvent event(type, nullptr, _componentName + QStringLiteral("Tool"));
        controller->events().dispatchEvent(event);
    }
}

// ---- a stroke ----------------------------------------------------------------

void SketchTool::onMouseDown(Event &event)
{
    auto controller = editor();
    const auto *mouse = dynamic_cast<const MouseEvent *>(&event);
    // A set _component means a stroke is still running, so a second press is ignored until the
    // release.
    if (!controller || !mouse || _component)
        return;
    const QPointF p = toGroup(mouse->stagePosition());
    _lastPoint = p;
    // Tested before the bounds check, so even a press outside the group lets go of a sketch group
    // that was taken away.
    if (_sketchGroup) {
        auto parent = _sketchGroup->parent();
        if (!parent || !parent->getChildComponent(_sketchGroup->id())) {
            // An undo took it away.
            _sketchGroup.reset();
            _recorded.clear();
            _newGroup = true;
        }
    }
    if (!insideGroup(p))
        return;
    auto edited = controller->currentGroup();
    // The new group sits at 0,0 with the edited group's size, so p, measured in the edited group,
    // is equally valid inside it.
    if (!_sketchGroup) {
        controller->setToolChangedFlag(false);
        auto made = std::make_shared<SketchGroup>();
        made->create();
        made->setProperty(PropertyNames::LEFT, 0);
        made->setProperty(PropertyNames::TOP, 0);
        made->setProperty(PropertyNames::WIDTH, edited->getProperty(PropertyNames::WIDTH));
        made->setProperty(PropertyNames::HEIGHT, edited->getProperty(PropertyNames::HEIGHT));
        made->draw();
        _originalGroup = edited;
        _originalGroup->addChildComponent(made);
        controller->setCurrentGroup(made);
        _sketchGroup = made;
        // The group bounds start at the first press and later strokes only widen them;
        // applySketchGroupCommand derives the final size and position from them.
        _groupMinX = _groupMaxX = p.x();
        _groupMinY = _groupMaxY = p.y();
        _groupCreated = true;
        _newGroup = true;
        _recorded.clear();
    } else {
        _sketchGroup->draw();
        _sketchGroup->showBounds(controller->currentScale());
    }
    // The factory may give null; the press then ends before any stage listener is added.
    std::shared_ptr<Component> stroke = ComponentFactory::create(_componentName);
    if (!stroke)
        return;
    stroke->create();
    // While it is drawn, the stroke lies at 0,0 over the whole group, so group coordinates can be
    // written into it directly. onMouseUp moves it to its real corner.
    stroke->setProperty(PropertyNames::LEFT, 0);
    stroke->setProperty(PropertyNames::TOP, 0);
    auto shownGroup = _sketchGroup->container();
    const double gw = shownGroup ? shownGroup->declaredWidth() : _sketchGroup->width();
    const double gh = shownGroup ? shownGroup->declaredHeight() : _sketchGroup->height();
    stroke->setProperty(PropertyNames::WIDTH, gw);
    stroke->setProperty(PropertyNames::HEIGHT, gh);
    _minX = _maxX = p.x();
    _minY = _maxY = p.y();
    if (isFreeHand(_componentName)) {
        // A second point half a unit away on both axes gives the list two points from the start: a
        // press at (10, 20) begins with (10, 20) and (10.5, 20.5), before rounding.
        _points = {r(p.x()), r(p.y()), r(p.x() + 0.5), r(p.y() + 0.5)};
        stroke->setProperty(PropertyNames::POINTS, joined(_points));
    } else if (_componentName == LINE || _componentName == ARROW) {
        stroke->setProperty(PropertyNames::X1, r(p.x()));
        stroke->setProperty(PropertyNames::X2, r(p.x()));
        stroke->setProperty(PropertyNames::Y1, r(p.y()));
        stroke->setProperty(PropertyNames::Y2, r(p.y()));
    } else {
        stroke->setProperty(PropertyNames::WIDTH, 0);
        stroke->setProperty(PropertyNames::HEIGHT, 0);
    }
    stroke->draw();
    _sketchGroup->addChildComponent(stroke);
    _component = stroke;

    // Listening on the stage rather than the group means a release outside the group still ends
    // the stroke.
    if (Stage *stage = mouse->targetObject() ? mouse->targetObject()->stage() : nullptr) {
        std::shared_ptr<DisplayObject> onStage = stage->shared_from_this();
        _strokeStage = onStage;
        const Lifetime::Watch alive = _lifetime.watch();
        _strokeTokens.push_back(onStage->addEventListener(QString::fromLatin1(MouseEvent::MOUSE_MOVE),
                                                          [this, alive](Event &e) {
                                                              if (!alive.expired())
                                                                  onMouseMove(e);
                                                          }));
        // The pointer leaving the stage ends the stroke just as a release does, and the stroke is
        // recorded.
        for (const char *type : {MouseEvent::MOUSE_UP, MouseEvent::MOUSE_LEAVE})
            _strokeTokens.push_back(onStage->addEventListener(QString::fromLatin1(type), [this, alive](Event &) {
                if (!alive.expired())
                    onMouseUp();
            }));
    }
    sendToolEvent(EditorEvent::TOOL_BEGIN);
}

void SketchTool::onMouseMove(Event &event)
{
    const auto *mouse = dynamic_cast<const MouseEvent *>(&event);
    if (!_component || !mouse)
        return;
    const QPointF q = toGroup(mouse->stagePosition());
    // Points outside the group are skipped, not clamped; the stroke stays as it was until the
    // pointer comes back in.
    if (!insideGroup(q))
        return;
    const QPointF p = _lastPoint;
    // Both distances must be below 0.5 for the move to be dropped, so a shift of 0.1 by 0.6 still
    // counts.
    if (std::abs(p.x() - q.x()) < INPUT_CHANGE_RANGE && std::abs(p.y() - q.y()) < INPUT_CHANGE_RANGE)
        return;
    // Half the line thickness in whole units, added so the bounds cover the drawn width and not
    // just the centre line: 5.7 becomes 5, then 2.5, then 2.
    const double h = std::trunc(std::trunc(_component->getProperty(PropertyNames::THICKNESS).toNumber()) / 2);
    _minX = std::min(_minX, q.x() - h);
    _maxX = std::max(_maxX, q.x() + h);
    _minY = std::min(_minY, q.y() - h);
    _maxY = std::max(_maxY, q.y() + h);
    _groupMinX = std::min(_groupMinX, q.x() - h);
    _groupMaxX = std::max(_groupMaxX, q.x() + h);
    _groupMinY = std::min(_groupMinY, q.y() - h);
    _groupMaxY = std::max(_groupMaxY, q.y() + h);
    if (isFreeHand(_componentName)) {
        // _points is the tool's own copy, from which onMouseUp rebuilds POINTS. The sketch gets
        // the point as well and draws just the newest piece, instead of redrawing the whole line
        // at each move.
        _points.push_back(r(q.x()));
        _points.push_back(r(q.y()));
        if (auto sketch = std::dynamic_pointer_cast<Sketch>(_component)) {
            sketch->appendPoint(q.x(), q.y());
            sketch->drawLastPoint();
        }
    } else if (_componentName == LINE || _componentName == ARROW) {
        _component->setProperty(PropertyNames::X2, r(q.x()));
        _component->setProperty(PropertyNames::Y2, r(q.y()));
        _component->redraw();
    } else {
        // The press point stays one corner and the pointer is the opposite one, whichever way the
        // drag goes: from (50, 40) to (30, 70) gives left 30, top 40, width 20, height 30.
        _component->setProperty(PropertyNames::LEFT, std::min(p.x(), q.x()), true);
        _component->setProperty(PropertyNames::WIDTH, std::abs(q.x() - p.x()));
        _component->setProperty(PropertyNames::TOP, std::min(p.y(), q.y()), true);
        _component->setProperty(PropertyNames::HEIGHT, std::abs(q.y() - p.y()));
        _component->redraw();
    }
}

void SketchTool::onMouseUp()
{
    // The listeners go first and _component is emptied next, so a second call, say a leave after
    // the release, finds no stroke and returns.
    stopStroke();
    auto controller = editor();
    std::shared_ptr<Component> stroke = std::move(_component);
    _component.reset();
    if (!controller || !stroke || !_sketchGroup)
        return;
    const double thickness = stroke->getProperty(PropertyNames::THICKNESS).toNumber();
    if (isFreeHand(_componentName)) {
        // The stroke moves to its bounds' corner and its points become relative to it. With
        // thickness 4, a drag from (10, 20) to (30, 50) has bounds 10 to 32 and 20 to 52: left 10,
        // top 20, size 22 by 32, and the last point becomes (20, 30). A SketchArrow adds the
        // thickness, giving 26 by 36.
        stroke->setProperty(PropertyNames::LEFT, _minX);
        stroke->setProperty(PropertyNames::TOP, _minY);
        const double extra = _componentName == SKETCH_ARROW ? thickness : 0;
        stroke->setProperty(PropertyNames::RAW_WIDTH, _maxX - _minX + extra);
        stroke->setProperty(PropertyNames::RAW_HEIGHT, _maxY - _minY + extra);
        for (size_t i = 0; i + 1 < _points.size(); i += 2) {
            _points[i] = r(_points[i] - _minX);
            _points[i + 1] = r(_points[i + 1] - _minY);
        }
        stroke->setProperty(PropertyNames::POINTS, joined(_points));
    } else if (_componentName == LINE || _componentName == ARROW) {
        // The ends are rebased like free-hand points: with _minX = 10, X1 = 10 and X2 = 30 become
        // 0 and 20.
        stroke->setProperty(PropertyNames::LEFT, _minX);
        stroke->setProperty(PropertyNames::TOP, _minY);
        for (const QString &name : {PropertyNames::X1, PropertyNames::X2})
            stroke->setProperty(name, stroke->getProperty(name).toNumber() - _minX);
        for (const QString &name : {PropertyNames::Y1, PropertyNames::Y2})
            stroke->setProperty(name, stroke->getProperty(name).toNumber() - _minY);
        if (_componentName == ARROW) {
            // The stored size (the press gave it the group's), not the ends' span.
            const Value stored = stroke->getProperties();
            stroke->setProperty(PropertyNames::RAW_WIDTH, stored.get(PropertyNames::WIDTH).toNumber() + thickness);
            stroke->setProperty(PropertyNames::RAW_HEIGHT, stored.get(PropertyNames::HEIGHT).toNumber() + thickness);
        }
    }
    // Taken out of the group it was drawn in, because the ADD entry below names that same group as
    // its target and should start from one without the stroke.
    _sketchGroup->removeChildComponent(stroke);
    Components::Instance().remove(stroke->displayObject());
    stroke->draw();

    auto strokeCommand = controller->componentCommand(ComponentCommand::ADD, stroke, _sketchGroup);
    const bool linked = std::static_pointer_cast<CommandBase>(strokeCommand)->link();
    Recorded recorded{{}, stroke, linked};
    // The first stroke shares one entry with its group, so a single undo removes both and no empty
    // group stays behind. The order matters: the group has to be added before the stroke that goes
    // into it.
    if (_groupCreated) {
        _groupCreated = false;
        // Made while the group is still in place: the controller looks its
        // edited group up in the frame, and would fall back to the Canvas.
        auto groupCommand = controller->componentCommand(ComponentCommand::ADD, _sketchGroup, _originalGroup);
        groupCommand->setCurrentGroup(_originalGroup);
        _originalGroup->removeChildComponent(_sketchGroup);
        _originalGroup->draw();
        strokeCommand->setCurrentGroup(_sketchGroup);
        recorded.entry = {groupCommand, strokeCommand};
        controller->addCommand(recorded.entry);
        _sketchGroup->draw();
        // The sketch group is now the edited group, so later presses have to be heard on its
        // display object.
        listenForPresses(_sketchGroup);
    } else {
        recorded.entry = {strokeCommand};
        controller->addCommand(recorded.entry);
    }
    _recorded.push_back(std::move(recorded));
    sendToolEvent(EditorEvent::TOOL_END);
}

// ---- tightening --------------------------------------------------------------

bool SketchTool::ownEntriesAreNewest() const
{
    auto controller = editor();
    if (!controller || _recorded.empty())
        return false;
    // Compares the tail of the history with this tool's entries, in order: with 5 entries on the
    // stack and 3 recorded, positions 2, 3 and 4 are checked. The size test comes first because
    // the unsigned subtraction would wrap round on a shorter stack.
    const auto &stack = controller->executionStack();
    if (stack.size() < _recorded.size())
        return false;
    const size_t from = stack.size() - _recorded.size();
    for (size_t i = 0; i < _recorded.size(); ++i)
        if (stack[from + i] != _recorded[i].entry)
            return false;
    // The caller pairs children with recorded links by index, so the two counts must agree.
    return _recorded.size() == _sketchGroup->getChildComponents().size();
}

void SketchTool::applySketchGroupCommand()
{
    auto controller = editor();
    if (!controller || !_sketchGroup)
        return;
    // A copy, because the undos below change the group's own list while the strokes are still
    // needed, in order, for the new entries.
    const std::vector<std::shared_ptr<Component>> children = _sketchGroup->getChildComponents();
    for (const auto &child : children) {
        const double left = child->getProperty(PropertyNames::LEFT).toNumber();
        const double top = child->getProperty(PropertyNames::TOP).toNumber();
        // The strokes shift by as much as the group will move, so they stay put on the canvas.
        // With _groupMinX = 40, a stroke at 45 goes to 15 and the group to 30, which again makes
        // 45. The 10 here is half of NEW_SKETCH_PADDING and must change with it.
        child->setProperty(PropertyNames::LEFT, r(left - _groupMinX + 10));
        child->setProperty(PropertyNames::TOP, r(top - _groupMinY + 10));
        child->draw();
    }
    if (children.empty())
        return;
    const bool rerecord = ownEntriesAreNewest();
    // The padding is split evenly between both sides: bounds from 40 to 140 give a width of 120
    // starting at 30.
    _sketchGroup->setProperty(PropertyNames::RAW_WIDTH, _groupMaxX - _groupMinX + NEW_SKETCH_PADDING);
    _sketchGroup->setProperty(PropertyNames::RAW_HEIGHT, _groupMaxY - _groupMinY + NEW_SKETCH_PADDING);
    _sketchGroup->setProperty(PropertyNames::RAW_LEFT, _groupMinX - NEW_SKETCH_PADDING / 2);
    _sketchGroup->setProperty(PropertyNames::RAW_TOP, _groupMinY - NEW_SKETCH_PADDING / 2);
    _sketchGroup->draw();
    // Re-recording is only sound while the history's newest entries are this
    // group's strokes; otherwise the geometry is tightened in place.
    if (!rerecord)
        return;
    std::vector<bool> links;
    for (const Recorded &one : _recorded)
        links.push_back(one.link);
    // One undo for each recorded entry, which ownEntriesAreNewest has just shown to be the newest
    // ones, so no other change is undone.
    for (size_t i = 0; i < _recorded.size(); ++i)
        controller->undo(false);
    const auto build = [&](const std::shared_ptr<Component> &component, const std::shared_ptr<Group> &into,
                           bool link) {
        auto command = controller->componentCommand(ComponentCommand::ADD, component, into);
        command->setCurrentGroup(_sketchGroup);
        // Each stroke keeps the Link it was drawn with, not the setting of now.
        std::static_pointer_cast<CommandBase>(command)->setLink(link);
        return command;
    };
    const auto parent = _originalGroup;
    // Repeats the shape onMouseUp recorded, the group together with its first stroke and then one
    // entry per further stroke, so the number of undo steps stays the same. Index 0 exists in both
    // lists, since empty ones have returned earlier.
    controller->addCommand(std::vector<CommandPtr>{build(_sketchGroup, parent, links[0]),
                                                   build(children[0], _sketchGroup, links[0])});
    for (size_t i = 1; i < children.size(); ++i)
        controller->addCommand(std::vector<CommandPtr>{build(children[i], _sketchGroup, links[i])});
}

} // namespace kestro
