/*
 * Derives a user's display names and newcomer status from the stored properties.
 */
#include "User.h"

namespace kestro {

QString User::name() const
{
    return textProperty(QStringLiteral("first_name")) + QLatin1Char(' ') + textProperty(QStringLiteral("last_name"));
}

QString User::username() const
{
    const QString stored = textProperty(QStringLiteral("username"));
    return stored.isEmpty() ? name() : stored;
}

bool User::isNewUser() const
{
    const Value count = getProperty(QStringLiteral("sign_in_count"));
    // Without this test a count of 0 would pass the one below.
    if (!count.toBool())
        return false;
    return count.toInt() < 5;
}

} // namespace kestro
