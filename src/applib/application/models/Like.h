#pragma once

#include "Model.h"

#include <QDateTime>

namespace kestro {

// A like of a story.
class Like : public Model {
public:
    QString className() const override { return QStringLiteral("kestro::Like"); }

    QString userID() const { return textProperty(QStringLiteral("user_id")); }
    void setUserID(const Value &id) { setProperty(QStringLiteral("user_id"), id); }
    QString username() const { return textProperty(QStringLiteral("username")); }
    void setUsername(const Value &name) { setProperty(QStringLiteral("username"), name); }
    QString storyID() const { return textProperty(QStringLiteral("story_id")); }
    void setStoryID(const Value &id) { setProperty(QStringLiteral("story_id"), id); }
    // "created_at" as a W3C date-time, or the present moment when it cannot be read.
    QDateTime createDate() const;

protected:
    std::shared_ptr<Model> createInstance() const override { return std::make_shared<Like>(); }
};

} // namespace kestro
