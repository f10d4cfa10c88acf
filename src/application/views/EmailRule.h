#pragma once

#include <QString>

namespace kestro {

// The e-mail rule of the sign-in screen and the settings dialog: one or more
// ASCII letters, digits, underscores, plus signs, dots or hyphens; "@"; a
// letter, digit or underscore and at least one more such character, dot or
// hyphen before a later dot; then any such characters; ending in two letters.
// Letter case does not matter; nothing is trimmed.
class EmailRule {
public:
    EmailRule() = delete;
    static bool accepts(const QString &address);
};

} // namespace kestro
