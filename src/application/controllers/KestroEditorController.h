#pragma once

#include "drawinglib/application/controllers/EditorController.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace kestro {

class HelperTipForm;
class KestSave;

// The app's editor controller: the engine's editor for one kest, handed over
// by the main controller. It opens the app's editor screen (unless a view
// factory was installed instead), chooses between the first-run walk-through
// and one of the editor tips, shows the short tips, and leaves through
// cancel; saving and publishing are KestSave's work.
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
    // Whether the walk-through was started by the last edit().
    bool tutorialStarted() const { return _tutorialStarted; }

    // ---- saving and publishing: KestroEditorControllerSave.cpp, the work KestSave's
    void save();
    const std::shared_ptr<KestSave> &saving() const { return _save; }

private:
    void beginTutorial();
    bool pushTip(const std::shared_ptr<HelperTipForm> &tip);

    bool _tutorialStarted = false;
    std::shared_ptr<KestSave> _save;
};

} // namespace kestro
