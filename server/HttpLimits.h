#pragma once

#include <QtGlobal>

namespace kestro {

// The bounds the HTTP layer keeps for every connection. A request over one of
// them is refused with its status before more of it is held; a connection
// that waits on its peer for longer than the time-out is closed.
struct HttpLimits {
    // The request line (method, target, version); longer is 414.
    int maxRequestLine = 8 * 1024;
    // One header line; longer, or more headers than maxHeaders, is 431.
    int maxHeaderLine = 8 * 1024;
    int maxHeaders = 100;
    // The whole head; more is 431.
    int maxHeadBytes = 64 * 1024;
    // Bytes taken from a socket at a time, and what its own buffer may hold.
    int readPiece = 64 * 1024;
    // A file reply goes out in pieces of this size, the next one only once
    // the socket has passed on the one before.
    int writePiece = 64 * 1024;
    // A connection waiting on its peer (for a request, for more of one, or
    // for the peer to take the reply) is closed after this long.
    int idleTimeoutMs = 15000;
    // A request's head must have come whole this long after its first byte.
    int headTimeoutMs = 15000;
    // After a refused body the connection reads and drops what still comes,
    // for at most this long and this much, so that the peer sees the answer.
    int drainTimeoutMs = 2000;
    qint64 drainBytes = 16 * 1024 * 1024;
    // Open connections at most (also bounded by the process's file limit).
    int maxConnections = 128;
};

} // namespace kestro
