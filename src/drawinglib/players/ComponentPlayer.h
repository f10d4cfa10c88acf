#pragma once

#include "IFramePlayer.h"

#include "platform/Clock.h"
#include "platform/EventDispatcher.h"
#include "platform/Lifetime.h"
#include "platform/Value.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kestro {

class Component;
class DisplayObject;
class DisplayObjectContainer;
class Frame;
class Group;
class Story;

// Shows one frame of a kest on its own canvas and plays the frames in a loop.
// Every frame holds its own copy of the tree under the same ids, and one
// display object serves an id in every frame, so showing a frame reconciles
// the display with it: each component brings its display object up to date,
// each group's display list is rebuilt only from its first out-of-order
// child, and display objects of ids the frame no longer has are unregistered.
// A leaf whose values are the very ones last applied to its display object,
// which nothing has changed since, is not drawn again: drawing it would set
// every value to what it already is and repaint nothing.
class ComponentPlayer : public IFramePlayer {
public:
    using ImageCallback = std::function<void(const QImage &)>;

    explicit ComponentPlayer(std::shared_ptr<Story> story);
    ~ComponentPlayer() override;

    // IPlayer
    void play() override;
    void stop() override;
    void changeFrame(int index) override;
    bool hasFrame(int index) const override;
    bool isPlaying() const override { return _isPlaying; }
    unsigned frameNumber() const override { return _frameNumber; }

    // IFramePlayer
    void addFrames(unsigned start, const std::vector<std::shared_ptr<Frame>> &frames) override;
    void addFrame(unsigned index, const std::shared_ptr<Frame> &frame) override;
    void removeFrame(unsigned position) override;
    void renderFrame(unsigned index) override;
    EventDispatcher &events() override { return _eventDispatcher; }

    std::shared_ptr<Frame> currentFrame() const;
    const std::shared_ptr<DisplayObjectContainer> &canvas() const { return _canvas; }
    const std::vector<std::shared_ptr<Frame>> &frames() const { return _frames; }

    // Renders the frame and, 100 ms later, hands a picture of its page to the
    // callback, exactly once.
    void renderFrameAsImage(int index, double scale, ImageCallback callback);
    // The page of the shown frame at its model size, whatever the canvas's zoom.
    QImage renderAsImage(double scale = 1) const;
    void clear();

private:
    // What a render left a leaf's display object showing: the values applied
    // (a copy of the map's entries) and the object's revision after it.
    struct Applied {
        std::weak_ptr<DisplayObject> display;
        quint64 revision = 0;
        std::vector<std::pair<QString, Value>> values;
        // Whether drawing these values again would find each one equal.
        bool settled = false;
    };

    // Returns the id it rendered the component under.
    QString renderComponent(const std::shared_ptr<Component> &component, const std::shared_ptr<Component> &parent);
    // Whether the component was drawn.
    bool renderComponentToParent(const std::shared_ptr<Component> &component, const QString &id,
                                 const std::shared_ptr<Component> &parent);
    bool showsAlready(const Component &component, const QString &id,
                      const std::shared_ptr<DisplayObject> &registered) const;
    void noteApplied(const Component &component, const QString &id, bool drawn);
    // Fixes the group's display list after its children (these, under these ids) were rendered.
    void reconcileChildren(const Group &group, const std::vector<std::shared_ptr<Component>> &rendered,
                           const std::vector<QString> &ids);
    void removeUnusedComponents();
    void continuePlay();
    void nextFrame();

    EventDispatcher _eventDispatcher;
    std::shared_ptr<Story> _story;
    bool _isPlaying = false;
    std::vector<std::shared_ptr<Frame>> _frames;
    std::shared_ptr<DisplayObjectContainer> _canvas;
    unsigned _frameNumber = 0;
    QSet<QString> _removeableComponents;
    QHash<QString, Applied> _applied;
    Clock::TimerId _playInterval = 0;
    Lifetime _lifetime;
};

} // namespace kestro
