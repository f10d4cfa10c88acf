/*
 * The item's presence under an id is the whole record; its content is empty and not read here.
 */
#include "Tips.h"

#include "Cache.h"

namespace kestro {

bool Tips::hasSeen(const QString &id) const
{
    return Cache::Instance().hasFile(CACHE_TYPE, id);
}

void Tips::seen(const QString &id)
{
    Cache::Instance().setFileItem(CACHE_TYPE, id, QByteArray());
}

void Tips::removeSeen(const QString &id)
{
    Cache::Instance().deleteFileItem(CACHE_TYPE, id);
}

} // namespace kestro
