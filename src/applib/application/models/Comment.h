#pragma once

#include "Model.h"

#include <QDateTime>

namespace kestro {

// A comment on a story.
class Comment : public Model {
public:
    QString className() const override { return QStringLiteral("kestro::Comment"); }

    QString userID() const { return textProperty(QStringLiteral("user_id")); }
    QString username() const { return textProperty(QStringLiteral("username")); }
    QString storyID() const { return textProperty(QStringLiteral("story_id")); }
    void setStoryID(const Value &id) { setProperty(QStringLiteral("story_id"), id); }
    QString comment() const { return textProperty(QStringLiteral("comment")); }
    void setComment(const Value &text) { setProperty(QStringLiteral("comment"), text); }
    // "created_at" as a W3C date-time; an invalid date when it is missing or unreadable.
    QDateTime createDate() const;

protected:
    std::shared_ptr<Model> createInstance() const override { return std::make_shared<Comment>(); }
};

} // namespace kestro
