#pragma once

#include "applib/application/models/Model.h"

namespace kestro {

// One tag of the tag list, holding the keys of the server's tag object.
class Tag : public Model {
public:
    QString className() const override { return QStringLiteral("kestro::Tag"); }

    QString name() const { return textProperty(QStringLiteral("name")); }

protected:
    std::shared_ptr<Model> createInstance() const override { return std::make_shared<Tag>(); }
};

} // namespace kestro
