/*
 * Wraps a handler in a new function value: one form appends values captured at creation to the
 * caller's arguments, the other replaces those arguments with the items of a shared list.
 */
#include "Proxy.h"

namespace kestro {

Value Proxy::create(const Value &handler, ValueList bound)
{
    return Value::function([handler, bound = std::move(bound)](const ValueList &args) {
        ValueList all = args;
        // Called with (a) and bound to (x, y), the handler gets (a, x, y).
        all.insert(all.end(), bound.begin(), bound.end());
        if (handler.isFunction())
            handler.call(all);
        return Value();
    });
}

Value Proxy::build(const Value &handler, const Value &argumentList)
{
    return Value::function([handler, argumentList](const ValueList &) {
        // Read now, not when built: callers fill the list in after building.
        ValueList args;
        if (const ValueList *items = argumentList.listData())
            args = *items;
        if (handler.isFunction())
            handler.call(args);
        return Value();
    });
}

} // namespace kestro
