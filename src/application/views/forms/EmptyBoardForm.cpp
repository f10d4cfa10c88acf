/*
 * Builds a cork board screen with a logo and a Settings button in its header, and offers the
 * sign-out from there. A tap on the button leads through onSettingsSelect to an alert, whose
 * confirmation sends a LOGOUT event to the root application controller. The button's listener is
 * taken in buildView and given back in dispose.
 */
#include "EmptyBoardForm.h"

#include "application/controllers/MainController.h"
#include "application/views/controls/HeaderLogo.h"
#include "applib/application/models/User.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/application/views/controls/IconImage.h"
#include "applib/events/AuthEvent.h"
#include "applib/managers/Alert.h"
#include "applib/managers/Assets.h"
#include "platform/display/DisplayEvent.h"

namespace kestro {

EmptyBoardForm::EmptyBoardForm(MainController *controller) : Form(controller)
{
    // The same name that StoriesForm gives itself, so a lookup by name finds whichever of the two
    // boards is shown.
    setName(QStringLiteral("StoriesForm"));
    modal = false;
}

void EmptyBoardForm::buildView()
{
    Form::buildView();
    graphics().clear();
    _board = std::make_shared<IconImage>();
    _board->setName(QStringLiteral("CorkBoard"));
    // The picture fills the whole view, so it is kept out of mouse handling.
    _board->setMouseEnabled(false);
    _board->setSize(viewWidth(), viewHeight());
    _board->setSource(Assets::Instance().getAsset(QStringLiteral("CorkBoard")));
    addChild(_board);
    buildHeader(QString());
    _logo = HeaderLogo::addTo(*this);
    _settingsButton = buildHeaderRightButton(QStringLiteral("Settings"));
    // At the right edge of this screen, whatever its width.
    _settingsButton->setX(viewWidth() - _settingsButton->componentWidth() - 15);
    _settingsToken = _settingsButton->addEventListener(QLatin1String(DisplayEvent::SELECT),
                                                       [this](Event &) { onSettingsSelect(); });
}

void EmptyBoardForm::onSettingsSelect()
{
    const auto user = ApplicationController::current_user();
    // Without a user, or with an empty email, the alert falls back to "Signed in.".
    const QString email = user ? user->getProperty(QStringLiteral("email")).toString() : QString();
    // The alert can outlive this form, so its callback holds a watch and does nothing once the
    // form is gone.
    const Lifetime::Watch alive = watch();
    Alert::Instance().show(QStringLiteral("Settings"),
                           email.isEmpty() ? QStringLiteral("Signed in.") : QStringLiteral("Signed in as %1.").arg(email),
                           QStringLiteral("Sign out"), Value::callback([alive](const ValueList &) {
                               // As the settings dialog signs out: no "Logged Out" alert.
                               ApplicationController *root = ApplicationController::application();
                               if (alive.expired() || !root)
                                   return;
                               AuthEvent logout(AuthEvent::LOGOUT);
                               root->dispatchEvent(logout);
                           }),
                           QStringLiteral("Cancel"));
}

void EmptyBoardForm::dispose()
{
    // The button exists only after buildView, and dispose may come without it.
    if (_settingsButton)
        _settingsButton->removeEventListener(_settingsToken);
    _settingsToken = 0;
    Form::dispose();
}

void EmptyBoardForm::refresh(const QString &storyID)
{
    // Just remembers the id for refreshedStoryID(); nothing is fetched here.
    _refreshedStoryID = storyID;
}

// Takes the key without handing it on to Form::onKeyDown.
void EmptyBoardForm::onKeyDown(KeyboardEvent &)
{
}

} // namespace kestro
