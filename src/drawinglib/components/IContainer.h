#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace kestro {

class Component;

// What the player and the tools walk into: a component with ordered children.
class IContainer {
public:
    virtual ~IContainer() = default;
    virtual const std::vector<std::shared_ptr<Component>> &getChildComponents() const = 0;
    virtual std::shared_ptr<Component> getChildComponent(const QString &id) const = 0;
    virtual void addChildComponent(const std::shared_ptr<Component> &child) = 0;
    virtual void removeChildComponent(const std::shared_ptr<Component> &child) = 0;
};

} // namespace kestro
