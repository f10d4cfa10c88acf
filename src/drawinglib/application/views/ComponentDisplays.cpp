/*
 * Walks a component tree from the top down, removing registry entries by id; the components
 * themselves stay in their groups.
 */
#include "ComponentDisplays.h"

#include "drawinglib/components/Group.h"
#include "drawinglib/managers/Components.h"

namespace kestro {

void ComponentDisplays::release(const Component &component)
{
    Components::Instance().removeByID(component.id());
    if (const auto *group = dynamic_cast<const Group *>(&component))
        for (const auto &child : group->getChildComponents())
            release(*child);
}

} // namespace kestro
