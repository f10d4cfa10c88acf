#pragma once

#include "platform/VirtualClock.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace kestro::fuzz {

// What every fuzz target shares: a headless application made once per
// process, and a clean slate for each input, so that an input read twice does
// the same and a crash reproduces from the input alone.
class FuzzEnvironment {
public:
    // Once, from LLVMFuzzerInitialize: offscreen QGuiApplication, the
    // packaged fonts, Qt's messages dropped (they would swamp the fuzzer's
    // output) and a storage folder of its own for the run.
    static void initialize(int *argc, char ***argv);

    // Before each input: no manager left from the last one, a fresh virtual
    // clock, an in-memory secure store, an empty storage folder and a quiet
    // logger.
    static void beginInput();
    // After each input: every manager torn down and Qt's deferred deletions
    // run, so nothing of the input stays behind.
    static void endInput();

    // The packaged settings and component catalogue, as the app starts with
    // them (the drawing targets need page size, shadow and defaults).
    static void loadPackagedSettings();
    static void loadPackagedCatalogue();

    static VirtualClock &clock();
    // A path inside this run's own folder (for readers that take a file).
    static QString scratchPath(const QString &name);
    // The input written to a file of that name in this run's folder; its path.
    static QString writeScratch(const QString &name, const uint8_t *data, size_t size);
    static QString storageRoot();

    // Stops the run the way a sanitizer would: the fuzzer keeps the input.
    [[noreturn]] static void fail(const char *what);
};

// The input cut into parts at each occurrence of the separator (a line of its
// own in the seeds), at most maxParts; the last part takes the rest.
QList<QByteArray> splitInput(const uint8_t *data, size_t size, const QByteArray &separator, int maxParts);

} // namespace kestro::fuzz

#define KESTRO_FUZZ_CHECK(condition)                                                                                   \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::kestro::fuzz::FuzzEnvironment::fail(#condition);                                                         \
    } while (false)

// The start-up of a target that needs nothing beyond the shared environment.
#define KESTRO_FUZZ_INITIALIZE()                                                                                  \
    extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)                                                  \
    {                                                                                                            \
        kestro::fuzz::FuzzEnvironment::initialize(argc, argv);                                                   \
        return 0;                                                                                                \
    }
