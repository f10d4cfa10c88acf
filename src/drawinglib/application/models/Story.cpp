/*
 * Turns list entries of the server's map into records and keeps the frames numbered in step with
 * their order. likes and comments are built once and kept, while assets and recipients read the
 * map at each call. insertFrameCopy and removeFrameAt change the vector and the later frames'
 * positions together. create builds one component tree and gives each frame a copy of it.
 */
#include "Story.h"

#include "applib/application/models/Comment.h"
#include "applib/application/models/Like.h"
#include "applib/managers/Configuration.h"
#include "drawinglib/common/DrawingConstants.h"
#include "drawinglib/common/PropertyNames.h"
#include "drawinglib/common/StoryType.h"
#include "drawinglib/components/Group.h"

namespace kestro {

Value Story::recipients() const
{
    // A missing entry, or one that is no list, reads as an empty list, so callers can loop over
    // the result without a check.
    const Value list = _properties.get(QStringLiteral("recipients"));
    return list.isList() ? list : Value::list();
}

std::vector<std::shared_ptr<Asset>> Story::assets() const
{
    std::vector<std::shared_ptr<Asset>> result;
    const Value entries = _properties.get(QStringLiteral("assets"));
    for (int i = 0, n = entries.size(); entries.isList() && i < n; ++i) {
        auto asset = std::make_shared<Asset>();
        asset->setProperties(entries.at(i));
        result.push_back(std::move(asset));
    }
    return result;
}

const std::vector<std::shared_ptr<Like>> &Story::likes()
{
    // The optional tells "not read yet" from "read and empty": a story without likes is read once
    // too. A later change of the map's entry does not reach a list already built.
    if (!_likes) {
        _likes.emplace();
        const Value entries = _properties.get(QStringLiteral("likes"));
        for (int i = 0, n = entries.size(); entries.isList() && i < n; ++i) {
            auto like = std::make_shared<Like>();
            like->setProperties(entries.at(i));
            _likes->push_back(std::move(like));
        }
    }
    return *_likes;
}

const std::vector<std::shared_ptr<Comment>> &Story::comments()
{
    if (!_comments) {
        _comments.emplace();
        const Value entries = _properties.get(QStringLiteral("comments"));
        // Three entries are read at 2, 1, 0. Anything but a list starts at -1, so the loop does
        // not run.
        for (int i = entries.isList() ? entries.size() - 1 : -1; i >= 0; --i) {
            auto comment = std::make_shared<Comment>();
            comment->setProperties(entries.at(i));
            _comments->push_back(std::move(comment));
        }
    }
    return *_comments;
}

QString Story::storyType() const
{
    return _frames.size() > 1 ? StoryType::ANIMATION : StoryType::GRAPHIC;
}

std::shared_ptr<Frame> Story::insertFrameCopy(int index)
{
    if (index < 0 || index >= numFrames())
        return nullptr;
    const std::shared_ptr<Frame> &current = _frames[size_t(index)];
    std::shared_ptr<Frame> copy = current->copyFrame();
    // With positions 1, 2, 3 and index 0 the copy gets 2, the later frames move to 3 and 4, and
    // the copy goes in at index 1, which gives 1, 2, 3, 4.
    copy->setPosition(current->position() + 1);
    for (size_t i = size_t(index) + 1; i < _frames.size(); ++i)
        _frames[i]->setPosition(_frames[i]->position() + 1);
    // The insert can move the vector's storage, and current refers into it, so current must not be
    // used from here on.
    _frames.insert(_frames.begin() + index + 1, copy);
    return copy;
}

bool Story::removeFrameAt(int index)
{
    if (index < 0 || index >= numFrames())
        return false;
    // The later frames are renumbered while the index still points at the frame to go: removing
    // index 1 of 1, 2, 3 turns the 3 into 2.
    for (size_t i = size_t(index) + 1; i < _frames.size(); ++i)
        _frames[i]->setPosition(_frames[i]->position() - 1);
    _frames.erase(_frames.begin() + index);
    return true;
}

void Story::create(int numFrames)
{
    Configuration &configuration = Configuration::Instance();
    _properties.set(QStringLiteral("share_type"), SHARE_PUBLIC);
    const unsigned w = configuration.getProperty(QStringLiteral("StoryWidth")).toUInt();
    const unsigned h = configuration.getProperty(QStringLiteral("StoryHeight")).toUInt();
    _properties.set(PropertyNames::WIDTH, w);
    _properties.set(PropertyNames::HEIGHT, h);

    auto canvas = std::make_shared<Group>();
    canvas->create();
    canvas->setProperty(PropertyNames::ID, DrawingConstants::CANVAS_GROUP);
    canvas->setProperty(PropertyNames::WIDTH, w);
    canvas->setProperty(PropertyNames::HEIGHT, h);
    canvas->setProperty(PropertyNames::LEFT, 0);
    canvas->setProperty(PropertyNames::TOP, 0);
    canvas->setProperty(PropertyNames::CLIP, false);

    auto base = std::make_shared<Group>();
    base->create();
    base->setProperty(PropertyNames::ID, DrawingConstants::BASE_GROUP);
    base->setProperty(PropertyNames::WIDTH, w);
    base->setProperty(PropertyNames::HEIGHT, h);
    base->setProperty(PropertyNames::GROUP_BACKGROUND_ALPHA, 1);
    base->setProperty(PropertyNames::CLIP, false);
    base->addChildComponent(canvas);

    // The shell gets no size here and the base no position; EditorView::prepareFrames sets both
    // from the size of the player's host.
    auto shell = std::make_shared<Group>();
    shell->create();
    shell->setProperty(PropertyNames::ID, DrawingConstants::SHELL_GROUP);
    shell->setProperty(PropertyNames::LEFT, 0);
    shell->setProperty(PropertyNames::TOP, 0);
    shell->setProperty(PropertyNames::GROUP_BACKGROUND_ALPHA, 1);
    shell->setProperty(PropertyNames::GROUP_BACKGROUND_COLOR, QStringLiteral("0xffffff"));
    shell->setProperty(PropertyNames::CLIP, true);
    shell->addChildComponent(base);

    // Frames already held are dropped, and a count of zero or less leaves the story without
    // frames. The tree must be complete by now, since each frame copies it as it stands.
    _frames.clear();
    for (int i = 1; i <= numFrames; ++i) {
        auto frame = std::make_shared<Frame>(i);
        frame->setComponents({shell->copy()});
        _frames.push_back(std::move(frame));
    }
}

} // namespace kestro
