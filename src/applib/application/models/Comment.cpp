/*
 * Reads a comment's creation time, turning an exception from the date parsing into an invalid
 * QDateTime.
 */
#include "Comment.h"

#include "applib/utilities/Helper.h"

#include <exception>

namespace kestro {

QDateTime Comment::createDate() const
{
    try {
        return Helper::toDate(textProperty(QStringLiteral("created_at")));
    } catch (const std::exception &) {
        return QDateTime();
    }
}

} // namespace kestro
