#pragma once

#include "PasswordModal.h"

namespace kestro {

// "New Password": opened once a reset link has signed the user in. It has no
// Close button and ignores Back: it leaves only when the server has stored
// the new password.
class UpdatePasswordModal : public PasswordModal {
public:
    static constexpr int SHOW_FIELD_MS = 500;

    explicit UpdatePasswordModal(WelcomeController *controller);

    void buildView() override;
    // Sends the field's text as the signed-in user's new password.
    void updateUser();

protected:
    void submit() override { updateUser(); }

private:
    void onUpdated(const Value &answer);
};

} // namespace kestro
