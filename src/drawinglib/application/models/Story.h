#pragma once

#include "Asset.h"
#include "Frame.h"

#include "applib/application/models/Model.h"
#include "drawinglib/common/PropertyNames.h"

#include <QByteArray>

#include <memory>
#include <optional>
#include <vector>

namespace kestro {

class Comment;
class Like;

// A kest: the server's record of it and its ordered frames, all holding copies
// of one component tree under the same ids.
class Story : public Model {
public:
    static constexpr int SHARE_PUBLIC = 1;
    static constexpr int SHARE_MANAGED = 2;

    Story() = default;
    QString className() const override { return QStringLiteral("kestro::Story"); }

    QString baseID() const { return textProperty(QStringLiteral("base_id")); }
    void setBaseID(const Value &id) { _properties.set(QStringLiteral("base_id"), id); }
    QString parentID() const { return textProperty(QStringLiteral("parent_id")); }
    void setParentID(const Value &id) { _properties.set(QStringLiteral("parent_id"), id); }
    QString userID() const { return textProperty(QStringLiteral("creator_id")); }
    void setUserID(const Value &id) { _properties.set(QStringLiteral("creator_id"), id); }
    QString username() const { return textProperty(QStringLiteral("creator_username")); }
    unsigned width() const { return _properties.get(PropertyNames::WIDTH).toUInt(); }
    unsigned height() const { return _properties.get(PropertyNames::HEIGHT).toUInt(); }
    QString createDate() const { return textProperty(QStringLiteral("created_at")); }
    QString updateDate() const { return textProperty(QStringLiteral("updated_at")); }
    QString viewerURL() const { return textProperty(QStringLiteral("viewer_url")); }
    Value recipients() const;

    // New Asset records made from the `assets` entry at every read.
    std::vector<std::shared_ptr<Asset>> assets() const;
    // Built on first read, then the same list.
    const std::vector<std::shared_ptr<Like>> &likes();
    void setLikes(const std::vector<std::shared_ptr<Like>> &likes) { _likes = likes; }
    // Built on first read in the reverse order of the entry, then the same list.
    const std::vector<std::shared_ptr<Comment>> &comments();

    const std::vector<std::shared_ptr<Frame>> &frames() const { return _frames; }
    std::vector<std::shared_ptr<Frame>> &frames() { return _frames; }
    void setFrames(std::vector<std::shared_ptr<Frame>> frames) { _frames = std::move(frames); }
    int numFrames() const { return int(_frames.size()); }
    // Puts a copy of the frame at the index (the same component ids) right
    // after it and renumbers the later frames; none when there is no frame
    // there.
    std::shared_ptr<Frame> insertFrameCopy(int index);
    // Takes the frame at the index out and renumbers the later frames; false
    // when there is no frame there.
    bool removeFrameAt(int index);
    // "Animation" with more than one frame, else "Graphic".
    QString storyType() const;

    const QByteArray &image() const { return _image; }
    void setImage(const QByteArray &image) { _image = image; }

    // Fills a new kest: public, the configured page size, numFrames frames
    // each holding its own copy of Shell > Base > Canvas under the same ids.
    void create(int numFrames = 1);

    // The story is sent field by field; it has no text form of its own.
    QString serialize(const QString &type) const override
    {
        Q_UNUSED(type);
        return QString();
    }

protected:
    std::shared_ptr<Model> createInstance() const override { return std::make_shared<Story>(); }

private:
    std::vector<std::shared_ptr<Frame>> _frames;
    QByteArray _image;
    std::optional<std::vector<std::shared_ptr<Like>>> _likes;
    std::optional<std::vector<std::shared_ptr<Comment>>> _comments;
};

} // namespace kestro
