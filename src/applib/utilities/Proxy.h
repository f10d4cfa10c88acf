#pragma once

#include "platform/Value.h"

#include <initializer_list>

namespace kestro {

// Binds context to callbacks, which is how asynchronous operations carry their
// context to their result handlers.
class Proxy {
public:
    Proxy() = delete;

    // A function that calls handler with its own arguments, then the bound
    // values, and returns undefined.
    static Value create(const Value &handler, ValueList bound = {});
    static Value create(const Value &handler, std::initializer_list<Value> bound)
    {
        return create(handler, ValueList(bound));
    }
    // A function that ignores its arguments and calls handler with the items
    // of the list as they are when it is called (the list is shared, not copied).
    static Value build(const Value &handler, const Value &argumentList);
};

} // namespace kestro
