#pragma once

#include "Component.h"

namespace kestro {

// A stored component of a kind this version does not know. It is never drawn
// and reading it consumes no id; it keeps its stored members and writes them back as they
// came (strings as strings, anything else as its JSON), so a re-save loses nothing.
class UnknownComponent : public Component {
public:
    explicit UnknownComponent(QString kind) : _kind(std::move(kind)) {}
    QString classDisplayName() const override { return _kind; }
    void create() override {}
    bool buildFromStored(const Value &object) override;
    std::shared_ptr<Component> copy(bool asNew = false) const override;

protected:
    void writeMembers(QString &out) const override;

private:
    QString _kind;
};

} // namespace kestro
