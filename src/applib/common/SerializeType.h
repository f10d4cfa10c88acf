#pragma once

#include <QString>

namespace kestro {

// The names of the two serial forms that `serialize` and `build` take.
class SerializeType {
public:
    static inline const QString XML = QStringLiteral("xml");
    static inline const QString JSON = QStringLiteral("json");
};

} // namespace kestro
