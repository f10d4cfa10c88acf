/*
 * Adds bottomMargin to a filled list's content height, never an empty one's.
 */
#include "StoryList.h"

namespace kestro {

double StoryList::contentHeight() const
{
    const double rows = MobileList::contentHeight();
    return rowCount() > 0 ? rows + bottomMargin : rows;
}

} // namespace kestro
