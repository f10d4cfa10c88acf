#pragma once

namespace kestro {

// The application object: starts the app once its configuration has loaded.
class KestroApp {
public:
    KestroApp();
    ~KestroApp();
};

} // namespace kestro
