#pragma once

#include "applib/utilities/Helper.h"
#include "drawinglib/application/controllers/EditorController.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace kestro {

class Component;
class Group;
class HelperTipForm;
class KestSave;
class Sprite;

// The app's editor controller: the engine's editor for one kest, handed over
// by the main controller. It opens the app's editor screen (unless a view
// factory was installed instead), chooses between the first-run walk-through
// and one of the editor tips, shows the short tips, and leaves through
// cancel; saving and publishing are KestSave's work. The walk-through plays
// a fixed script on the editor's own bars and operations, input locked, under
// a bar that ends it.
class KestroEditorController : public EditorController {
public:
    // Seen marks of the tip store; they outlive the app.
    static inline const QString TUTORIAL_MARK = QStringLiteral("editor_tutorial");
    static inline const QString TIPS_MARK = QStringLiteral("EditorTips");
    static constexpr int TIP_MS = 5000;
    static inline const QString HIDE_TIPS_LABEL = QStringLiteral("hide tips");
    static const QStringList TIPS;

    KestroEditorController(std::shared_ptr<Story> story, std::shared_ptr<IFramePlayer> player);

    // ---- opening, tips and leaving: KestroEditorController.cpp
    void edit() override;
    // One editor tip in a random order, unless the user hid them.
    void showTip();
    // A tip over the editor screen for that long, its other children left showing.
    std::shared_ptr<HelperTipForm> showQuickTip(const QString &text, int durationMs, bool modal = false);
    void cancel();
    void dispose() override;

    // ---- saving and publishing: KestroEditorControllerSave.cpp, the work KestSave's
    void save();
    const std::shared_ptr<KestSave> &saving() const { return _save; }

    // ---- the walk-through: KestroEditorControllerTutorial.cpp
    static inline const QString TUTORIAL_BAR_LABEL = QStringLiteral("tap here to end the tutorial");
    static constexpr quint32 TUTORIAL_BAR_COLOR = 0x007AFF;
    // One step of the script: its action, then the pause before the next.
    // An action that finds nothing to drive answers false, and the script
    // ends there.
    struct TutorialStep {
        int delay = 0;
        std::function<bool()> execute;
    };
    // Ends the walk-through at once, as a tap on its bar does: input comes
    // back, no later step runs, what was done stays.
    void stopTutorial();
    bool tutorialRunning() const { return _tutorialInterval != 0; }
    const std::shared_ptr<Sprite> &tutorialBar() const { return _tutorialBar; }

private:
    void beginTutorial();
    std::vector<TutorialStep> tutorialSteps();
    void executeTutorial(std::vector<TutorialStep> steps, size_t next = 0);
    void showTutorialBar();
    void removeTutorialBar();
    void lockInput(bool locked);
    // What the steps drive, looked up in the current frame each time.
    std::shared_ptr<Group> tutorialShape() const;
    std::shared_ptr<Group> tutorialHead() const;
    std::shared_ptr<Component> tutorialArm() const;
    bool addTutorialStroke(const std::vector<double> &points);
    bool turnTutorialArm(double angle);
    bool pushTip(const std::shared_ptr<HelperTipForm> &tip);

    std::shared_ptr<KestSave> _save;
    std::shared_ptr<Sprite> _tutorialBar;
    Helper::TimerId _tutorialInterval = 0;
    // The head's size and place, noted once as the script enters it.
    double _headWidth = 0;
    double _headHeight = 0;
    double _headLeft = 0;
    double _headTop = 0;
};

} // namespace kestro
