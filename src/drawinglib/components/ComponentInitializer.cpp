#include "ComponentInitializer.h"

#include "ComponentFactory.h"

namespace kestro {

ComponentInitializer::ComponentInitializer()
{
    // Building the table once here keeps its first use off a drawing path.
    (void)ComponentFactory::kinds();
}

} // namespace kestro
