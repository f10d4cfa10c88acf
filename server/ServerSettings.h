#pragma once

#include "HttpLimits.h"

#include <QString>

namespace kestro {

// What a run of the local server is told: what its version record announces
// and the bounds it keeps. The defaults are the ones the app is served with.
struct ServerSettings {
    // The newest app version the version record announces, and the store
    // address it gives with it. Empty: the server's own version, no store
    // address, so that no app of this build is gated.
    QString newestVersion;
    QString storeURL;

    HttpLimits http;
    // Bodies: a kest's update (its frames' stored form) may be large; the
    // pictures of frames and assets come as uploads; every other request,
    // and every request before its session is known, is small.
    qint64 formBytes = 64 * 1024 * 1024;
    qint64 pictureBytes = 10 * 1024 * 1024;
    qint64 smallBytes = 64 * 1024;

    // How long a session token and a reset link hold.
    qint64 sessionLifetimeS = 30 * 24 * 3600;
    qint64 resetLifetimeS = 3600;

    // For development runs only (off, 0, by default): the upload of a frame
    // picture that is answered 500 and not stored, counted from 1 over the
    // run's frame picture uploads that reach their route, so that a client's
    // handling of one failed upload among others can be watched.
    qint64 failFrameUpload = 0;
};

} // namespace kestro
