#pragma once

#include <QtGlobal>

namespace kestro {

// How much memory the running app holds, for the debug overlay.
class ProcessMemory {
public:
    ProcessMemory() = delete;

    // Resident bytes of this process, or -1 where the system does not say.
    static qint64 residentBytes();
};

} // namespace kestro
