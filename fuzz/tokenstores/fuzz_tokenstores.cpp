// The sign-in state an earlier installation left behind: the session token
// file ("Auth/Token" in the cache folder) and the shared "diskCache" store
// with the Facebook token and its expiry. The input is the token file, a line
// "--", then the diskCache text, a line "--", then the expiry the secure store
// holds. Both old stores are read once and deleted, whatever they hold.

#include "support/FuzzEnvironment.h"
#include "support/SignIn.h"

#include "applib/managers/Cache.h"
#include "platform/securestore/SecureStore.h"
#include "platform/storage/StorageDirectory.h"

using namespace kestro;
using kestro::fuzz::FuzzEnvironment;

KESTRO_FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzEnvironment::beginInput();
    kestro::fuzz::installSignIn();
    {
        const QList<QByteArray> parts = kestro::fuzz::splitInput(data, size, "\n--\n", 3);
        StorageDirectory &storage = StorageDirectory::instance();
        if (!storage.writeFile(Cache::filePath(Auth::STORE_GROUP, Auth::TOKEN_KEY), parts.value(0)))
            FuzzEnvironment::fail("cannot write the old token file");
        if (parts.size() > 1 && !storage.writeFile(QStringLiteral("diskCache"), parts.value(1)))
            FuzzEnvironment::fail("cannot write the old shared store");
        if (parts.size() > 2) {
            SecureStore::instance().write(Auth::STORE_GROUP, Auth::FB_TOKEN_KEY, QStringLiteral("stored-fb"));
            SecureStore::instance().write(Auth::STORE_GROUP, Auth::FB_EXPIRY_KEY, QString::fromUtf8(parts.value(2)));
        }

        Auth &auth = Auth::Instance();
        KESTRO_FUZZ_CHECK(auth.isReady());
        KESTRO_FUZZ_CHECK(!Cache::Instance().hasFile(Auth::STORE_GROUP, Auth::TOKEN_KEY));
        auth.authenticate([](int) {});
        auth.signInFacebook([](int) {});
        KESTRO_FUZZ_CHECK(!storage.exists(QStringLiteral("diskCache")));
        auth.signOut({});
        auth.signOutFacebook();
    }
    kestro::fuzz::removeSignIn();
    FuzzEnvironment::endInput();
    return 0;
}
