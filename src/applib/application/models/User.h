#pragma once

#include "Model.h"

namespace kestro {

// The account record of a signed-in or listed user.
class User : public Model {
public:
    QString className() const override { return QStringLiteral("kestro::User"); }

    // "first_name", one blank, "last_name"; a missing part reads as empty.
    QString name() const;
    // "username", or name() when that is empty.
    QString username() const;
    QString imageURL() const { return textProperty(QStringLiteral("image_url")); }
    QString imageMediumURL() const { return textProperty(QStringLiteral("image_medium_url")); }
    // Fewer than five sign-ins; false when the count is missing or 0.
    bool isNewUser() const;

protected:
    std::shared_ptr<Model> createInstance() const override { return std::make_shared<User>(); }
};

} // namespace kestro
