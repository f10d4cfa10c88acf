#pragma once

namespace kestro {

// What an object's own content was when a picture of it was kept. Only the
// object that gave it reads it back, to tell whether its content has come
// back to the very same drawing (a component that repaints a box it already
// shows), so that the kept picture still holds.
struct ContentState {
    virtual ~ContentState() = default;
};

} // namespace kestro
