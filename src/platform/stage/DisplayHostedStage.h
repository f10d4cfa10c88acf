#pragma once

#include "HostedStage.h"

#include <memory>

namespace kestro {

class Stage;

// Shows a display-list Stage in the stage host: the stage's own scale is the
// logical scale, so objects on it work in logical units while the stage's
// positions stay in pixels. Touch and gesture events go to the topmost object
// under their point that takes presses and bubble up to the stage; keys go to
// the stage.
class DisplayHostedStage : public HostedStage {
public:
    explicit DisplayHostedStage(std::shared_ptr<Stage> stage);
    ~DisplayHostedStage() override;

    Stage &stage() const { return *_stage; }
    const std::shared_ptr<Stage> &stagePtr() const { return _stage; }

    void paint(QPainter &painter) override;
    void setViewSize(QSizeF pixels) override;
    void setLogicalSize(double width, double height, double scale) override;
    void setChangeNotifier(std::function<void()> notify) override;

    void pointerPress(QPointF stagePosition, int id) override;
    void pointerMove(QPointF stagePosition, int id) override;
    void pointerRelease(QPointF stagePosition, int id) override;
    void pointerHover(QPointF stagePosition) override;
    void pointerLeave(QPointF stagePosition) override;
    void touch(TouchEvent &event) override;
    void gesture(GestureEvent &event) override;
    void key(KeyboardEvent &event) override;

private:
    template <typename E>
    void deliverAtPoint(E &event);

    std::shared_ptr<Stage> _stage;
};

} // namespace kestro
