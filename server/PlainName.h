#pragma once

#include <QString>

namespace kestro {

// The names the server takes from outside for records of its own (asset and
// render uids, shape names): letters, digits, "_" and "-", 1 to 64 of them,
// so that one never reaches a file name or an address as anything else.
class PlainName {
public:
    static bool is(const QString &text);
};

} // namespace kestro
