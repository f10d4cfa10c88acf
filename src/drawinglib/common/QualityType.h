#pragma once

#include <QString>

namespace kestro {

// Editor quality; "Low" makes the tools and the overlay apply edits at the end
// of a gesture instead of on every move.
class QualityType {
public:
    QualityType() = delete;
    static inline const QString HIGH = QStringLiteral("High");
    static inline const QString LOW = QStringLiteral("Low");
};

} // namespace kestro
