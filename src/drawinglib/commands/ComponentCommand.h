#pragma once

#include "CommandBase.h"

#include <QString>

#include <vector>

namespace kestro {

class Frame;

// Adds a component to a group, removes it, or moves it in the group's
// stacking order (the child list runs bottom to top). With Link the change is
// repeated in every later frame that holds the group at the same id path.
class ComponentCommand : public CommandBase {
public:
    static inline const QString ADD = QStringLiteral("ComponentAdd");
    static inline const QString REMOVE = QStringLiteral("ComponentRemove");
    static inline const QString SEND_TO_FRONT = QStringLiteral("ComponentSendToFront");
    static inline const QString SEND_TO_BACK = QStringLiteral("ComponentSendToBack");
    static inline const QString SEND_FORWARD = QStringLiteral("ComponentSendForward");
    static inline const QString SEND_BACKWARD = QStringLiteral("ComponentSendBackward");

    ComponentCommand() = default;

    void execute() override;
    void undo() override;

    QString type() const { return _type; }
    void setType(const QString &type) { _type = type; }
    std::shared_ptr<Group> group() const { return _group; }
    void setGroup(std::shared_ptr<Group> group) { _group = std::move(group); }
    // The position a move found the component at in its own frame (-1 when it
    // was not a child there).
    int index() const { return _index; }
    void setIndex(int index) { _index = index; }

private:
    // What the latest execution changed in one frame: the group instance, the
    // child instance taken out or moved, and where it stood before.
    struct Touched {
        std::shared_ptr<Group> group;
        std::shared_ptr<Component> child;
        int index = -1;
    };

    void add();
    void remove();
    void putBack();
    void takeAddedOut();
    void move();
    void unmove();
    bool isMove() const;
    int targetIndex(int size, int ownIndex) const;
    // The later frames a linked command reaches.
    std::vector<std::shared_ptr<Frame>> laterFrames() const;

    QString _type;
    std::shared_ptr<Group> _group;
    int _index = -1;
    std::shared_ptr<Component> _ownRemoved;
    std::weak_ptr<Group> _formerParent;
    bool _ran = false;
    // Later frames the first run of an add left alone because they already
    // held one of its ids.
    std::vector<std::shared_ptr<Frame>> _skipped;
    int _ownRemovedIndex = -1;
    std::vector<Touched> _touched;
    // The copies a linked add made, per later frame, for its redo.
    std::vector<std::pair<std::shared_ptr<Frame>, std::shared_ptr<Component>>> _copies;
};

} // namespace kestro
