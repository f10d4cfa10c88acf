#pragma once

#include "platform/Event.h"

namespace kestro {

// Sign-in and sign-out. "AuthLogout" on the root controller ends the session;
// resignin marks a session that ended without the user asking.
class AuthEvent : public Event {
public:
    static inline const QString LOGGED_IN = QStringLiteral("AuthLoggedIn");
    static inline const QString LOGGING_IN = QStringLiteral("AuthLoggingIn");
    static inline const QString LOGGED_OUT = QStringLiteral("AuthLoggedOut");
    static inline const QString CANCELLED = QStringLiteral("AuthCancelled");
    static inline const QString LOGOUT = QStringLiteral("AuthLogout");

    explicit AuthEvent(QString type, bool bubbles = false, bool cancelable = false)
        : Event(std::move(type), bubbles, cancelable)
    {
    }

    bool resignin = false;
    QString token;
};

} // namespace kestro
