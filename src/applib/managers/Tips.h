#pragma once

#include "Manager.h"

#include <QString>

namespace kestro {

// Which one-time hints the user has been shown, kept across runs as empty
// marker files in the cache folder "Tips".
class Tips : public Manager {
public:
    static inline const QString CACHE_TYPE = QStringLiteral("Tips");

    Tips() = default;
    static Tips &Instance() { return CreateInstance<Tips>(); }

    bool hasSeen(const QString &id) const;
    void seen(const QString &id);
    void removeSeen(const QString &id);
};

} // namespace kestro
