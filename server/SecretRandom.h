#pragma once

#include <QByteArray>
#include <QString>

namespace kestro {

// Random values nobody can guess, from the system's source: session and
// reset tokens, salts, render uids and the names of public files.
class SecretRandom {
public:
    static QByteArray bytes(int n);
    // 32 bytes as base64url without padding (a safe single path segment).
    static QString token();
    // n bytes as lower-case hex.
    static QString hex(int n);
};

} // namespace kestro
