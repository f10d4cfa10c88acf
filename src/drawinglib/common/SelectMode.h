#pragma once

#include <QString>

namespace kestro {

// Whether the editor's selection holds one component or several.
class SelectMode {
public:
    SelectMode() = delete;
    static inline const QString SINGLE = QStringLiteral("Single");
    static inline const QString MULTI = QStringLiteral("Multi");
};

} // namespace kestro
