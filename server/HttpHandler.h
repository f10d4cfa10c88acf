#pragma once

#include "HttpReply.h"
#include "HttpRequest.h"

#include <functional>
#include <optional>

namespace kestro {

// What answers the requests of an HttpListener. Each request is admitted on
// its head alone, before any of its body is read, and answered once whole.
class HttpHandler {
public:
    using Done = std::function<void(HttpReply)>;

    struct Admission {
        // An answer now: the body (if any) is never read.
        std::optional<HttpReply> refusal;
        // Otherwise the most body bytes the request may carry.
        qint64 bodyLimit = 0;
    };

    virtual ~HttpHandler() = default;
    virtual Admission admit(const HttpRequest &head) = 0;
    // Answers through done, exactly once, now or later (on this thread).
    virtual void respond(const HttpRequest &request, Done done) = 0;
};

} // namespace kestro
