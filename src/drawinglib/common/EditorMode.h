#pragma once

#include <QString>

namespace kestro {

// The editor's modes: editing shows hidden components faded.
class EditorMode {
public:
    EditorMode() = delete;
    static inline const QString EDITING = QStringLiteral("Editing");
    static inline const QString PREVIEWING = QStringLiteral("Previewing");
};

} // namespace kestro
