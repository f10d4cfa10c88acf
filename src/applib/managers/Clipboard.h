#pragma once

#include "Manager.h"

#include "platform/Value.h"

namespace kestro {

// The objects the editor copied (copies of components, as Values), for pasting.
class Clipboard : public Manager {
public:
    Clipboard() = default;
    static Clipboard &Instance() { return CreateInstance<Clipboard>(); }

    void add(const Value &item);
    // Turns the kept list around and returns it, not a copy: two calls in a
    // row give the last added first, then the order of adding again.
    Value getAll();
    // The last object of the list as it now stands, or absent when it is empty.
    Value getTop() const;
    // Replaces the list by a new empty one; lists handed out before keep theirs.
    void clear();
    int size() const { return _clipboard.size(); }

private:
    Value _clipboard = Value::list();
};

} // namespace kestro
