// Configuration.xml: any document is either refused whole or read into the
// settings, the mode's entries chosen, and every typed getter answers.

#include "support/FuzzEnvironment.h"

#include "applib/managers/Configuration.h"


using namespace kestro;
using kestro::fuzz::FuzzEnvironment;

// Each input becomes a scratch file that the one shared Configuration loads. If the load callback
// has run, the listed properties and the typed getters are called with their results dropped, so
// only a crash or a failure inside them shows.
KESTRO_FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzEnvironment::beginInput();
    {
        const QString path = FuzzEnvironment::writeScratch(QStringLiteral("Configuration.xml"), data, size);

        Configuration &configuration = Configuration::Instance();
        bool loaded = false;
        configuration.load(path, [&loaded] { loaded = true; });
        // Moved on before the flag is tested, so a callback run by this advance still counts.
        FuzzEnvironment::clock().advance(1);
        if (loaded) {
            for (const QString &name : configuration.propertyNames())
                configuration.getProperty(name).toString();
            configuration.appURL();
            configuration.getSize();
            configuration.translateWidth(100);
            configuration.appBarPadding();
            configuration.nativeAppBarPadding();
            configuration.osVersion();
            configuration.deviceType();
            configuration.version();
            // Gives the setter whatever the getter returned for this input.
            configuration.setProperty(QStringLiteral("AppWidth"), configuration.getProperty(QStringLiteral("AppWidth")));
        }
    }
    FuzzEnvironment::endInput();
    return 0;
}
