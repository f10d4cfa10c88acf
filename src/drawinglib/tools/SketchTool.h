#pragma once

#include "Tool.h"

#include "drawinglib/commands/ICommand.h"
#include "platform/EventDispatcher.h"
#include "platform/Lifetime.h"

#include <QPointF>

#include <memory>
#include <vector>

namespace kestro {

class Component;
class DisplayObject;
class Event;
class Group;
class Stage;

// Draws: each press, drag and release on the edited group makes one stroke of
// the current sub-tool's kind (free-hand, filled, free-hand arrow, line,
// arrow, rectangle, ellipse) inside a sketch group. The first press makes a
// new sketch group over the whole edited group; every stroke is one history
// entry, and when the tool is left a new group is tightened round its strokes
// and its entries are written again with the tightened geometry.
class SketchTool : public Tool {
public:
    static constexpr double INPUT_CHANGE_RANGE = 0.5;
    static constexpr double NEW_SKETCH_PADDING = 20;
    static const QStringList &subToolNames();

    explicit SketchTool(std::weak_ptr<IToolHost> controller);
    ~SketchTool() override;

    QString currentSubToolName() const override { return _componentName; }
    bool activate() override;
    bool deactivate() override;
    void selectSubTool(const QString &name) override;
    void attach();
    void beginNewSketch();

    std::shared_ptr<Group> sketchGroup() const { return _sketchGroup; }
    bool isNewGroup() const { return _newGroup; }
    bool isDrawing() const { return _component != nullptr; }

private:
    // One recorded stroke: the entry it recorded and the Link it was made with.
    struct Recorded {
        std::vector<CommandPtr> entry;
        std::shared_ptr<Component> stroke;
        bool link = false;
    };

    void listenForPresses(const std::shared_ptr<Group> &group);
    void stopPresses();
    void stopStroke();
    void onMouseDown(Event &event);
    void onMouseMove(Event &event);
    void onMouseUp();
    void onGroupModified();
    void applySketchGroupCommand();
    bool ownEntriesAreNewest() const;
    QPointF toGroup(QPointF stagePosition) const;
    bool insideGroup(QPointF point) const;
    void sendToolEvent(const QString &type);

    QString _componentName = QStringLiteral("Sketch");
    std::vector<double> _points;
    QPointF _lastPoint;
    std::shared_ptr<Component> _component;
    std::shared_ptr<Group> _sketchGroup;
    double _minX = 0, _minY = 0, _maxX = 0, _maxY = 0;
    double _groupMinX = 0, _groupMinY = 0, _groupMaxX = 0, _groupMaxY = 0;
    bool _groupCreated = false;
    bool _newGroup = true;
    std::shared_ptr<Group> _originalGroup;
    std::vector<Recorded> _recorded;

    // The press listening: one display object at a time.
    std::weak_ptr<DisplayObject> _pressSource;
    EventDispatcher::Token _pressToken = 0;
    // A stroke's moves, release and leave, all heard on the stage.
    std::weak_ptr<DisplayObject> _strokeStage;
    std::vector<EventDispatcher::Token> _strokeTokens;
    EventDispatcher::Token _groupEditedToken = 0;
    Lifetime _lifetime;
};

} // namespace kestro
