/*
 * Reads a notification's creation time from its text property, turning a failed parse into an
 * invalid date.
 */
#include "Notification.h"

#include "applib/utilities/Helper.h"

#include <exception>

namespace kestro {

QDateTime Notification::createDate() const
{
    try {
        return Helper::toDate(textProperty(QStringLiteral("created_at")));
    } catch (const std::exception &) {
        return QDateTime();
    }
}

} // namespace kestro
