#include "Clipboard.h"

#include <algorithm>

namespace kestro {

void Clipboard::add(const Value &item)
{
    _clipboard.push(item);
}

Value Clipboard::getAll()
{
    ValueList *items = _clipboard.listData();
    std::reverse(items->begin(), items->end());
    return _clipboard;
}

Value Clipboard::getTop() const
{
    const int n = _clipboard.size();
    return n > 0 ? _clipboard.at(n - 1) : Value();
}

void Clipboard::clear()
{
    _clipboard = Value::list();
}

} // namespace kestro
