#pragma once

#include "Permissions.h"

#include <vector>

namespace kestro {

// Permissions for tests: not granted until the test answers a request.
class FakePermissions : public Permissions {
public:
    bool granted = false;
    std::vector<std::pair<Kind, Answer>> requests;

    bool isGranted(Kind) const override { return granted; }
    void request(Kind kind, Answer answer) override { requests.emplace_back(kind, std::move(answer)); }
    void answer(bool allow)
    {
        granted = allow;
        auto waiting = std::move(requests);
        requests.clear();
        for (auto &[kind, callback] : waiting)
            if (callback)
                callback(allow);
    }
};

} // namespace kestro
