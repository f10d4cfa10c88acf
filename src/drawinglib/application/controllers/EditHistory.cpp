#include "EditHistory.h"

namespace kestro {

void EditHistory::run(const std::vector<CommandPtr> &commands, bool record, bool clearRedo)
{
    Entry entry;
    for (const CommandPtr &command : commands) {
        if (!command)
            continue;
        command->execute();
        if (record)
            entry.push_back(command);
    }
    if (clearRedo)
        _redoStack.clear();
    if (record)
        _executionStack.push_back(std::move(entry));
}

bool EditHistory::undo(Context &context)
{
    return replay(_executionStack, _redoStack, true, context);
}

bool EditHistory::redo(Context &context)
{
    return replay(_redoStack, _executionStack, false, context);
}

void EditHistory::clear()
{
    _executionStack.clear();
    _redoStack.clear();
}

// Moves the newest entry from one stack to the other, undoing it (its
// commands last to first) or running it again, and goes on while the next one
// is chained to it. The context is the last moved entry's.
bool EditHistory::replay(std::vector<Entry> &from, std::vector<Entry> &to, bool undoing, Context &context)
{
    if (from.empty())
        return false;
    for (;;) {
        Entry entry = std::move(from.back());
        from.pop_back();
        if (entry.empty())
            return false;
        context.group = entry.front()->currentGroup();
        context.frame = entry.front()->currentFrame();
        if (undoing)
            for (auto it = entry.rbegin(); it != entry.rend(); ++it)
                (*it)->undo();
        else
            for (const CommandPtr &command : entry)
                command->execute();
        to.push_back(std::move(entry));
        if (from.empty() || from.back().empty() || !from.back().front()->isAuto())
            return true;
    }
}

} // namespace kestro
