#pragma once

#include "applib/application/views/UIComponent.h"
#include "applib/common/IViewable.h"
#include "platform/Value.h"

#include <QString>

#include <functional>
#include <memory>
#include <type_traits>

namespace kestro {

// The row views a list may build, by the class name that a row object's
// `view` field gives. Only classes registered here can be made: the names
// come with rows the app builds, and a name never turns into code by itself.
class RowViewRegistry {
public:
    using Factory = std::function<std::shared_ptr<UIComponent>(const Value &row)>;

    RowViewRegistry() = delete;

    // T is a UIComponent and an IViewable constructed from the row object alone.
    template <typename T>
    static void registerType(const QString &name)
    {
        static_assert(std::is_base_of_v<UIComponent, T> && std::is_base_of_v<IViewable, T>,
                      "a row view is a component that builds itself");
        static_assert(std::is_constructible_v<T, const Value &>, "a row view is made from its row object");
        registerFactory(name, [](const Value &row) { return std::make_shared<T>(row); });
    }
    static void registerFactory(const QString &name, Factory factory);
    static void unregisterType(const QString &name);
    static bool isRegistered(const QString &name);

    // The view for the row, or null when no class of that name is known.
    static std::shared_ptr<UIComponent> create(const QString &name, const Value &row);
};

} // namespace kestro
