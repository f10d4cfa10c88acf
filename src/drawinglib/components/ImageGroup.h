#pragma once

#include "Group.h"

#include "platform/Lifetime.h"

namespace kestro {

// A group that holds one picture and passes the picture's properties and its
// own size on to it. Its `stretch`, `maskType` and `source` read as those of
// its first child; its own entries of them are kept too.
class ImageGroup : public Group {
public:
    // A size change reaches the picture at once and again this much later,
    // when the copy on screen has found the shared display object.
    static constexpr int SIZE_REPEAT_MS = 10;

    ImageGroup() = default;
    QString classDisplayName() const override { return QStringLiteral("ImageGroup"); }
    Value getProperty(const QString &name) const override;
    void setProperty(const QString &name, const Value &value, bool apply = false) override;
    // The picture's entries become the group's own as it is added: a copy of
    // the group made before its picture (a later frame's, under Link) would
    // else hold the defaults and write them over its picture when it is next
    // applied, a frame drawn by the player or a save.
    void addChildComponent(const std::shared_ptr<Component> &child) override;

private:
    // The repeated size change holds a watch of this: the group may be gone by then.
    Lifetime _lifetime;
};

} // namespace kestro
