#include "FuzzEnvironment.h"

#include "applib/application/views/Fonts.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "applib/managers/Manager.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "platform/Clock.h"
#include "platform/securestore/SecureStore.h"
#include "platform/storage/StorageDirectory.h"
#include "support/FakeSecureStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

// Built into every target, so that a crash reproduces with the binary and the
// input alone. Fontconfig keeps its parsed configuration and font patterns in
// caches it never frees (Qt's font database asks it once per process): not
// ours to mend, and not a leak of an input.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" const char *__ubsan_default_options()
{
    return "print_stacktrace=1";
}

namespace kestro::fuzz {

namespace {

QTemporaryDir *&runFolderHolder()
{
    static QTemporaryDir *folder = nullptr;
    return folder;
}

QTemporaryDir *runFolder()
{
    // Made once and kept for the process; the fuzzer ends the process with
    // exit(), which removes it (a crash leaves it for the post-mortem).
    QTemporaryDir *&folder = runFolderHolder();
    if (!folder) {
        folder = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/kestro-fuzz-XXXXXX"));
        std::atexit([] { delete std::exchange(runFolderHolder(), nullptr); });
    }
    return folder;
}

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

void FuzzEnvironment::initialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quiet);
    // The application lives as long as the process: the fuzzer never returns
    // from its loop, and tearing Qt down inside exit() helps nobody.
    new QGuiApplication(*argc, *argv);
    Fonts::load();
    if (!runFolder()->isValid()) {
        std::fprintf(stderr, "kestro fuzz: no temporary folder\n");
        std::abort();
    }
    QDir().mkpath(storageRoot());
    StorageDirectory::instance().setRoot(storageRoot());
}

void FuzzEnvironment::beginInput()
{
    Manager::destroyAll();
    Clock::install(std::make_unique<VirtualClock>());
    SecureStore::install(std::make_unique<FakeSecureStore>());
    QDir(storageRoot()).removeRecursively();
    QDir().mkpath(storageRoot());
    Logger::Instance().setEchoToDebugOutput(false);
}

void FuzzEnvironment::endInput()
{
    Manager::destroyAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void FuzzEnvironment::loadPackagedSettings()
{
    bool done = false;
    Configuration::Instance().load(QStringLiteral("config/Configuration.xml"), [&done] { done = true; });
    clock().advance(1);
    if (!done)
        fail("the packaged settings did not load");
}

void FuzzEnvironment::loadPackagedCatalogue()
{
    if (!ComponentDefaults::Instance().load(ComponentDefaults::DEFAULT_URL))
        fail("the packaged catalogue did not load");
}

VirtualClock &FuzzEnvironment::clock()
{
    return static_cast<VirtualClock &>(Clock::instance());
}

QString FuzzEnvironment::scratchPath(const QString &name)
{
    return runFolder()->filePath(name);
}

QString FuzzEnvironment::writeScratch(const QString &name, const uint8_t *data, size_t size)
{
    const QString path = scratchPath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail("cannot write the scratch file");
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();
    return path;
}

QString FuzzEnvironment::storageRoot()
{
    return runFolder()->filePath(QStringLiteral("storage"));
}

void FuzzEnvironment::fail(const char *what)
{
    std::fprintf(stderr, "kestro fuzz: check failed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

QList<QByteArray> splitInput(const uint8_t *data, size_t size, const QByteArray &separator, int maxParts)
{
    const QByteArray all(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<QByteArray> parts;
    qsizetype from = 0;
    while (parts.size() + 1 < maxParts) {
        const qsizetype at = all.indexOf(separator, from);
        if (at < 0)
            break;
        parts << all.mid(from, at - from);
        from = at + separator.size();
    }
    parts << all.mid(from);
    return parts;
}

} // namespace kestro::fuzz
