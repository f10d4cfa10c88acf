#pragma once

#include "Group.h"

namespace kestro {

// A group that holds a picture; its `stretch`, `maskType` and `source` are
// those of its first child.
class ImageGroup : public Group {
public:
    ImageGroup() = default;
    QString classDisplayName() const override { return QStringLiteral("ImageGroup"); }
    Value getProperty(const QString &name) const override;
};

} // namespace kestro
