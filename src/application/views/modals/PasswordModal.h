#pragma once

#include "applib/application/views/modals/Modal.h"
#include "platform/Clock.h"

#include <memory>

namespace kestro {

class AccountField;
class WelcomeController;

// What the two password dialogs of the sign-in stage share: the native
// password field over a white box 90 % of the dialog's width and 70 high, 170
// from the top, shown a moment after the build (not once the dialog has
// closed), hidden on close and released with the dialog. Go on the field runs
// submit().
class PasswordModal : public Modal {
public:
    static constexpr double FIELD_TOP = 170;
    static constexpr double FIELD_HEIGHT = 70;

    PasswordModal(WelcomeController *controller, int showFieldMs);
    ~PasswordModal() override;

    WelcomeController *welcome() const;
    AccountField *textArea() const { return _textArea.get(); }
    // Whether an answer to Go is still awaited (a second Go is ignored meanwhile).
    bool isSubmitting() const { return _submitting; }

    void buildView() override;
    void close() override;
    void dispose() override;

protected:
    virtual void submit() = 0;
    // Where content below the field starts.
    double fieldBottom() const;

    std::shared_ptr<AccountField> _textArea;
    bool _submitting = false;

private:
    int _showFieldMs;
    Clock::TimerId _showField = 0;
};

} // namespace kestro
