#pragma once

#include "applib/application/models/Model.h"

namespace kestro {

// A friend from a social network, one element of the friend list.
class Friend : public Model {
public:
    QString className() const override { return QStringLiteral("kestro::Friend"); }

    QString userID() const { return textProperty(QStringLiteral("user_id")); }
    QString username() const { return textProperty(QStringLiteral("username")); }

protected:
    std::shared_ptr<Model> createInstance() const override { return std::make_shared<Friend>(); }
};

} // namespace kestro
