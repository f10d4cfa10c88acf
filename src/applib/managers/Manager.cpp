#include "Manager.h"

#include <optional>

namespace kestro {

namespace {
struct Registry {
    std::vector<std::pair<std::type_index, std::unique_ptr<Manager>>> instances;
    // The class CreateInstance is constructing now; consumed by the constructor.
    std::optional<std::type_index> pending;
    bool destroying = false;
};

Registry &registry()
{
    static Registry r;
    return r;
}
} // namespace

Manager::PendingScope::PendingScope(std::type_index type)
{
    registry().pending = type;
}

Manager::PendingScope::~PendingScope()
{
    registry().pending.reset();
}

Manager::Manager()
{
    Registry &r = registry();
    if (!r.pending)
        throw std::logic_error("SingletonEnforcer");
    r.pending.reset();
}

Manager::~Manager() = default;

Manager *Manager::find(std::type_index type)
{
    for (const auto &entry : registry().instances)
        if (entry.first == type)
            return entry.second.get();
    return nullptr;
}

void Manager::adopt(std::type_index type, std::unique_ptr<Manager> instance)
{
    registry().instances.emplace_back(type, std::move(instance));
}

void Manager::destroyAll()
{
    Registry &r = registry();
    if (r.destroying)
        return;
    r.destroying = true;
    // Unregister first: a manager torn down may still reach others through
    // Instance(), and those are destroyed after it.
    while (!r.instances.empty()) {
        std::unique_ptr<Manager> last = std::move(r.instances.back().second);
        r.instances.pop_back();
        last.reset();
    }
    r.destroying = false;
}

} // namespace kestro
