#pragma once

#include "platform/Value.h"

#include <memory>

namespace kestro {

// A copy of the same class. Implementers also offer a typed `copy`; this form
// serves code that only holds a Value (the cache, the clipboard). `asNew` gives
// a drawing component's copy a new id; records ignore it.
class ICopyable {
public:
    virtual ~ICopyable() = default;
    virtual std::shared_ptr<ValueObject> copyObject(bool asNew = false) const = 0;
};

} // namespace kestro
