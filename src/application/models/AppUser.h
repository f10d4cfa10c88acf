#pragma once

#include "applib/application/models/User.h"

namespace kestro {

// The app's account record, built from every sign-in, reset confirmation,
// user fetch and user update. A sign-in reply carries the session token as
// `authentication_token`: it stays in memory with the record and is never
// written out or logged (serialize leaves it out).
class AppUser : public User {
public:
    QString className() const override { return QStringLiteral("kestro::AppUser"); }

    // The rating in hundredths as text with one decimal, rounded half up:
    // 250 reads "2.5", 7 reads "0.1"; a missing or non-numeric rating "0.0".
    QString rating() const;
    // The stored rating as a number, unscaled (NaN when it is none).
    double ratingNumber() const;

    QString serialize(const QString &type) const override;

    static inline const QString TOKEN_KEY = QStringLiteral("authentication_token");

protected:
    std::shared_ptr<Model> createInstance() const override { return std::make_shared<AppUser>(); }
};

} // namespace kestro
