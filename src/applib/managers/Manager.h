#pragma once

#include "platform/EventDispatcher.h"

#include <memory>
#include <stdexcept>
#include <typeindex>
#include <vector>

namespace kestro {

// Base of the singleton managers. Each class has exactly one instance, made by
// its first Instance(); constructing a manager any other way throws
// "SingletonEnforcer". Managers live until destroyAll(), which tears them down
// in the reverse order of creation (before the QApplication goes, and between
// test cases).
class Manager : public EventDispatcher {
public:
    ~Manager() override;

    template <typename T>
    static T &CreateInstance()
    {
        static_assert(std::is_base_of_v<Manager, T>);
        if (Manager *existing = find(typeid(T)))
            return static_cast<T &>(*existing);
        PendingScope scope(typeid(T));
        auto instance = std::make_unique<T>();
        T &ref = *instance;
        adopt(typeid(T), std::move(instance));
        return ref;
    }

    template <typename T>
    static bool exists()
    {
        return find(typeid(T)) != nullptr;
    }

    static void destroyAll();

protected:
    // Throws std::logic_error("SingletonEnforcer") unless CreateInstance is
    // constructing exactly this instance.
    Manager();

private:
    struct PendingScope {
        explicit PendingScope(std::type_index type);
        ~PendingScope();
    };
    static Manager *find(std::type_index type);
    static void adopt(std::type_index type, std::unique_ptr<Manager> instance);
};

} // namespace kestro
