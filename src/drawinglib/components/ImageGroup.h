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
    // Applies the group's entries with its picture's own entries for the
    // picture's names: a copy of the group made before its picture was added
    // (a later frame's, under Link) holds the defaults there, which would else
    // be written over its picture each time the frame is drawn. The group's
    // own entries stay as they were.
    void applyProperties() override;

private:
    // The repeated size change holds a watch of this: the group may be gone by then.
    Lifetime _lifetime;
};

} // namespace kestro
