#include "KestroEditorController.h"

#include "application/views/KestroEditorView.h"
#include "applib/application/views/View.h"
#include "applib/application/views/forms/HelperTipForm.h"
#include "applib/events/FormEvent.h"
#include "applib/managers/Tips.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/events/EditorEvent.h"

namespace kestro {

const QStringList KestroEditorController::TIPS{
    QStringLiteral("Toggle the lock button to limit\nyour changes to the current frame"),
    QStringLiteral("Select the undo or redo buttons\nwhen visible to change history"),
    QStringLiteral("Press and hold a button to\nsee more options"),
    QStringLiteral("Press and hold a selected item\nto change it's depth"),
    QStringLiteral("Press and hold a selected item to\ncopy it"),
    QStringLiteral("Press and hold the canvas to\npaste a copied item"),
    QStringLiteral("Use the selector tool and pinch the\ncanvas to zoom in or out"),
    QStringLiteral("Use the selector tool and twist a\nselected component to rotate it"),
    QStringLiteral("Tool buttons change depending\n on what is selected"),
    QStringLiteral("Add images and crop them to any\nshape with the image tool"),
    QStringLiteral("You can slide the tool buttons\nwhen there's an ellipses"),
    QStringLiteral("Use the grouper tool to join multiple\nitems into one group"),
    QStringLiteral("Double tap a selected item\nto center on it"),
};

KestroEditorController::KestroEditorController(std::shared_ptr<Story> story, std::shared_ptr<IFramePlayer> player)
    : EditorController(std::move(story), std::move(player))
{
    // The app's screen unless whoever made the controller installs another.
    EditorView::installOn<KestroEditorView>(*this);
}

void KestroEditorController::edit()
{
    EditorController::edit();
    // The status band is left clear over the editor.
    if (ApplicationController *app = ApplicationController::application())
        if (const auto &root = app->view())
            root->updateBannerColor(0x333333, 0);
    Tips &tips = Tips::Instance();
    if (tips.hasSeen(TUTORIAL_MARK)) {
        showTip();
        return;
    }
    // Only a kest made new gets the walk-through: one opened, remixed or
    // duplicated waits for the next new one, without a tip meanwhile.
    if (story()->id().isEmpty() && story()->parentID().isEmpty()) {
        tips.seen(TUTORIAL_MARK);
        beginTutorial();
    }
}

void KestroEditorController::showTip()
{
    if (Tips::Instance().hasSeen(TIPS_MARK))
        return;
    Value texts = Value::list();
    for (const QString &text : TIPS)
        texts.push(text);
    auto tip = std::make_shared<HelperTipForm>(this, Helper::randomize(texts).at(0).toString(), false, TIP_MS);
    tip->tapable = true;
    tip->dismissable = true;
    tip->dismissableLabel = HIDE_TIPS_LABEL;
    // Only the button hides them for good: a tap or the time running out do not.
    tip->addEventListener(FormEvent::HIDE, [](Event &) { Tips::Instance().seen(TIPS_MARK); });
    pushTip(tip);
}

std::shared_ptr<HelperTipForm> KestroEditorController::showQuickTip(const QString &text, int durationMs, bool modal)
{
    auto tip = std::make_shared<HelperTipForm>(this, text, modal, durationMs);
    return pushTip(tip) ? tip : nullptr;
}

// On the editor screen, over its other children; it builds as it joins.
bool KestroEditorController::pushTip(const std::shared_ptr<HelperTipForm> &tip)
{
    const auto &screen = view();
    if (!screen)
        return false;
    screen->addForm(tip, false);
    return true;
}

void KestroEditorController::cancel()
{
    EditorEvent event(EditorEvent::CANCEL);
    dispatchEvent(event);
}

} // namespace kestro
