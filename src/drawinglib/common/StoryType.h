#pragma once

#include <QString>

namespace kestro {

// A kest of several frames is an animation, one of a single frame a graphic.
class StoryType {
public:
    StoryType() = delete;
    static inline const QString ANIMATION = QStringLiteral("Animation");
    static inline const QString GRAPHIC = QStringLiteral("Graphic");
};

} // namespace kestro
