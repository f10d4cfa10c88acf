#pragma once

#include "Value.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace kestro {

// A record's storage: keys keep the order in which they were first set. Most
// records are small property maps, searched faster in order than through a
// hash (a component map holds some twenty); the index is built only once a
// record grows past 32 keys.
class ValueRecord {
public:
    Value get(const QString &key) const;
    void set(const QString &key, const Value &item);
    bool has(const QString &key) const { return find(key) >= 0; }
    // Where the key stands, or -1; searched from the place `from` on and then
    // round, for callers that walk keys in about the record's own order.
    int indexOf(const QString &key, int from = 0) const;
    void remove(const QString &key);
    int size() const { return int(_entries.size()); }
    QStringList keys() const;
    const std::vector<std::pair<QString, Value>> &entries() const { return _entries; }
    void clear();
    // Takes over entries whose keys are all different, replacing what it held.
    void adopt(std::vector<std::pair<QString, Value>> &&entries);

private:
    static constexpr size_t IndexThreshold = 32;
    int find(const QString &key) const;
    void rebuildIndex();

    std::vector<std::pair<QString, Value>> _entries;
    QHash<QString, int> _index;
};

} // namespace kestro
