/*
 * Keeps a frame list and the index of the shown frame in memory, and tells listeners about
 * playing, stopping and frame changes through its own dispatcher. A change request only sends an
 * event; the shown index moves when renderFrame is called with an index inside the list. Rendering
 * can also draw the component tree of that frame.
 */
#pragma once

#include "drawinglib/application/models/Frame.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/events/PlayerEvent.h"
#include "drawinglib/players/IFramePlayer.h"
#include "platform/EventDispatcher.h"

#include <QStringList>

#include <vector>

namespace kestro {

// A player that shows nothing: it keeps the frame list and the shown index as
// the real one does, sends its events and records what it was asked.
class FakePlayer : public IFramePlayer {
public:
    std::vector<std::shared_ptr<Frame>> frames;
    QStringList calls;
    unsigned shown = 0;
    bool playing = false;
    // Set, a render draws the frame's components as the real player does, so
    // that the display objects (one per id) stand where that frame puts them.
    bool draws = false;
    EventDispatcher dispatcher;

    void play() override
    {
        calls << QStringLiteral("play");
        playing = true;
        // The flag is already set when the event goes out, so a listener that asks isPlaying()
        // gets true.
        PlayerEvent event(PlayerEvent::PLAY, 0);
        dispatcher.dispatchEvent(event);
    }
    void stop() override
    {
        calls << QStringLiteral("stop");
        // A stop while idle is recorded but sends no event.
        if (!playing)
            return;
        playing = false;
        PlayerEvent event(PlayerEvent::STOP, int(shown));
        dispatcher.dispatchEvent(event);
    }
    void changeFrame(int index) override
    {
        calls << QStringLiteral("changeFrame:%1").arg(index);
        // With frame 0 shown, changeFrame(2) sends CHANGE with 2 while frameNumber() stays 0 until
        // renderFrame(2) runs. Asking for the shown frame sends nothing.
        if (index != int(shown)) {
            PlayerEvent event(PlayerEvent::CHANGE, index);
            dispatcher.dispatchEvent(event);
        }
    }
    bool hasFrame(int index) const override { return index >= 0 && index < int(frames.size()); }
    bool isPlaying() const override { return playing; }
    unsigned frameNumber() const override { return shown; }

    void addFrames(unsigned start, const std::vector<std::shared_ptr<Frame>> &list) override
    {
        // Slots that exist are overwritten and the rest appended: two frames added at 2 to a list
        // of three replace the last one and make it four long.
        for (size_t i = 0; i < list.size(); ++i) {
            if (start + i < frames.size())
                frames[start + i] = list[i];
            else
                frames.push_back(list[i]);
        }
    }
    void addFrame(unsigned index, const std::shared_ptr<Frame> &frame) override
    {
        calls << QStringLiteral("addFrame:%1").arg(index);
        // The index counts from 0 and is capped at the list's size, so a larger one appends.
        frames.insert(frames.begin() + std::min<size_t>(index, frames.size()), frame);
    }
    void removeFrame(unsigned position) override
    {
        calls << QStringLiteral("removeFrame:%1").arg(position);
        // Positions count from 1 here, unlike in addFrame: removeFrame(1) erases frames[0], and 0
        // is ignored.
        if (position >= 1 && position <= frames.size())
            frames.erase(frames.begin() + (position - 1));
    }
    void renderFrame(unsigned index) override
    {
        calls << QStringLiteral("renderFrame:%1").arg(index);
        if (index >= frames.size())
            return;
        shown = index;
        if (draws)
            for (const auto &root : frames[index]->components())
                drawTree(root);
    }
    EventDispatcher &events() override { return dispatcher; }

private:
    static void drawTree(const std::shared_ptr<Component> &component)
    {
        // A parent is drawn before its children, depth first.
        component->draw();
        if (auto group = std::dynamic_pointer_cast<Group>(component))
            for (const auto &child : group->getChildComponents())
                drawTree(child);
    }
};

} // namespace kestro
