#pragma once

#include "platform/Value.h"

#include <QString>

#include <memory>

namespace kestro {

// The arguments of an operation called by name through the service layer, in
// the order the caller gave them; one left out reads as undefined.
class CallArguments {
public:
    explicit CallArguments(ValueList args) : _args(std::move(args)) {}

    Value operator[](size_t i) const { return i < _args.size() ? _args[i] : Value(); }
    // The argument as text; the empty text when it is left out or null.
    QString text(size_t i) const
    {
        const Value v = (*this)[i];
        return v.isNullish() ? QString() : v.toString();
    }
    template <typename T>
    std::shared_ptr<T> object(size_t i) const
    {
        return (*this)[i].objectAs<T>();
    }

private:
    ValueList _args;
};

} // namespace kestro
