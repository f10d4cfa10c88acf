/*
 * Stores the password typed into the field that PasswordModal provides as the signed-in user's new
 * one. submit leads to updateUser, which sends the request, and the callback passes the answer to
 * onUpdated, which closes the dialog or shows an alert; _submitting blocks a second request until
 * then.
 */
#include "UpdatePasswordModal.h"

#include "application/views/controls/AccountField.h"
#include "applib/application/controllers/ApplicationController.h"
#include "applib/application/models/User.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/managers/Alert.h"
#include "managers/KestroService.h"

namespace kestro {

UpdatePasswordModal::UpdatePasswordModal(WelcomeController *controller) : PasswordModal(controller, SHOW_FIELD_MS)
{
    setName(QStringLiteral("New Password"));
}

void UpdatePasswordModal::buildView()
{
    PasswordModal::buildView();
    // The base class's button is only hidden, not removed, so code that reaches for it still finds
    // it.
    if (_closeButton)
        _closeButton->setVisible(false);
}

void UpdatePasswordModal::updateUser()
{
    const auto user = ApplicationController::current_user();
    if (_submitting || _closing || !user)
        return;
    _submitting = true;
    const Lifetime::Watch alive = watch();
    Service::Instance().call(KestroService::Instance().operation(QStringLiteral("updateUser")),
                             {Value(user->id()),
                              Value::record({{QStringLiteral("password"), _textArea ? _textArea->text() : QString()}}),
                              Value::callback([this, alive](const ValueList &a) {
                                  // The callback can outlive the dialog, so the watch is tested
                                  // before this is used.
                                  if (!alive.expired())
                                      onUpdated(a.empty() ? Value() : a.front());
                              })});
}

void UpdatePasswordModal::onUpdated(const Value &answer)
{
    // Cleared before the _closing test, so every answer that arrives frees the way for another
    // try.
    _submitting = false;
    if (_closing)
        return;
    if (answer.isRecord() && answer.get(QStringLiteral("status")).toBool()) {
        ApplicationController::alert(QStringLiteral("Your password has been\nsuccessfully updated."), false, 2000);
        close();
        return;
    }
    Alert::Instance().show(QStringLiteral("New Password"), QStringLiteral("Password must be at least six characters long"));
}

} // namespace kestro
