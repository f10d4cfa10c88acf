#pragma once

#include "drawinglib/commands/ICommand.h"

#include <memory>
#include <vector>

namespace kestro {

class Frame;
class Group;

// The undo and redo stacks of one editing session. An entry is the commands
// that ran together, in their running order; undo and redo move entries from
// one stack to the other, carrying on into the entries chained below.
class EditHistory {
public:
    using Entry = std::vector<CommandPtr>;

    // Where the last entry moved was made: undo and redo take the editor back
    // there.
    struct Context {
        std::shared_ptr<Group> group;
        std::shared_ptr<Frame> frame;
    };

    std::vector<Entry> &executionStack() { return _executionStack; }
    const std::vector<Entry> &executionStack() const { return _executionStack; }
    std::vector<Entry> &redoStack() { return _redoStack; }
    const std::vector<Entry> &redoStack() const { return _redoStack; }

    // Runs the commands in order; with record they become one entry, with
    // clearRedo the redo stack is emptied (also when nothing is recorded).
    void run(const std::vector<CommandPtr> &commands, bool record, bool clearRedo);
    // Undo or redo of the newest entry and of those chained below it. False
    // when there was nothing to move or an empty entry ended it: there is
    // then nothing to return to.
    bool undo(Context &context);
    bool redo(Context &context);
    void clear();

private:
    bool replay(std::vector<Entry> &from, std::vector<Entry> &to, bool undoing, Context &context);

    std::vector<Entry> _executionStack;
    std::vector<Entry> _redoStack;
};

} // namespace kestro
