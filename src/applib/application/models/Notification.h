#pragma once

#include "Model.h"

#include <QDateTime>

namespace kestro {

// A notice for the signed-in user.
class Notification : public Model {
public:
    static constexpr int UNREAD = 0;
    static constexpr int READ = 1;

    QString className() const override { return QStringLiteral("kestro::Notification"); }

    QString message() const { return textProperty(QStringLiteral("message")); }
    // "created_at" as a W3C date-time; an invalid date when it is missing or unreadable.
    QDateTime createDate() const;
    QString resourceURN() const { return textProperty(QStringLiteral("resource_urn")); }
    bool isRead() const { return getProperty(QStringLiteral("status")).looseEquals(Value(READ)); }

protected:
    std::shared_ptr<Model> createInstance() const override { return std::make_shared<Notification>(); }
};

} // namespace kestro
