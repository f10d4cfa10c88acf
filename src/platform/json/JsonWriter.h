#pragma once

#include "platform/Value.h"

#include <QString>

#include <functional>
#include <memory>

namespace kestro {

// Writes a Value as JSON text the way the scripting runtime's stringify does:
// records in key order, numbers as Value::numberToString gives them (NaN and
// infinities as null), absent values and callbacks left out of records and
// written as null in lists. Bytes and pictures have no JSON form and are
// treated like absent values. Object references go through the mapper when one
// is given (for example to write a record's properties), else like absent values.
class JsonWriter {
public:
    using ObjectMapper = std::function<Value(const std::shared_ptr<ValueObject> &object)>;

    struct Options {
        int indent = 0; // spaces per level; 0 writes everything on one line
        ObjectMapper objects;
    };

    static constexpr int MAX_DEPTH = 512;

    // Empty text for a value with no JSON form (absent at the top). A list or
    // record that contains itself, or nesting beyond MAX_DEPTH, fails: the
    // result is empty and *error says why.
    static QString write(const Value &value, const Options &options, QString *error = nullptr);
    static QString write(const Value &value, int indent = 0, QString *error = nullptr)
    {
        Options options;
        options.indent = indent;
        return write(value, options, error);
    }

    // A text as a quoted JSON string.
    static QString quote(const QString &text);
};

} // namespace kestro
