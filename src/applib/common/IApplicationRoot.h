#pragma once

#include <QString>

namespace kestro {

class Event;

// The running application's root controller as the managers see it: where an
// app-wide request (the sign-out that a refused token asks for) is sent, and
// where a short tip is shown. The root controller implements it and registers
// itself with the session, so that no manager includes a controller.
class IApplicationRoot {
public:
    virtual ~IApplicationRoot() = default;
    virtual void sendToApplication(Event &event) = 0;
    virtual void showAlert(const QString &message) = 0;
};

} // namespace kestro
