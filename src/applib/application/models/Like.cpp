/*
 * Reads a like's creation time; text that throws or gives an invalid date falls through to the
 * clock's current time in UTC.
 */
#include "Like.h"

#include "applib/utilities/Helper.h"
#include "platform/Clock.h"

#include <exception>

namespace kestro {

QDateTime Like::createDate() const
{
    try {
        const QDateTime date = Helper::toDate(textProperty(QStringLiteral("created_at")));
        if (date.isValid())
            return date;
    } catch (const std::exception &) {
    }
    return QDateTime::fromMSecsSinceEpoch(Clock::instance().epochMs(), Qt::UTC);
}

} // namespace kestro
