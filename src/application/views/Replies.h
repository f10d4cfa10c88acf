#pragma once

#include "platform/Value.h"

#include <QString>

#include <utility>
#include <vector>

namespace kestro {

// How the screens read what the server client answers them, and the value
// lists their choosers take from the render tables.
class Replies {
public:
    Replies() = delete;

    // The failure result: no record at all, or one whose status is false.
    static bool failed(const Value &result);
    // A callback's one argument (undefined when it had none).
    static Value first(const ValueList &args);
    // The {id, name} entries of a chooser's slider, in the table's order.
    static Value choiceValues(const std::vector<std::pair<QString, QString>> &table);
};

} // namespace kestro
