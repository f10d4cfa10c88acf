/*
 * Builds the password field and shows it after a delay that each subclass passes in. Go reaches
 * the subclass's submit() only while no answer is awaited and the dialog is not closing. Closing,
 * disposal and destruction each cancel the pending timer, so the field cannot appear late.
 */
#include "PasswordModal.h"

#include "application/controllers/WelcomeController.h"
#include "application/views/controls/AccountField.h"
#include "applib/utilities/Helper.h"

#include <cmath>

namespace kestro {

PasswordModal::PasswordModal(WelcomeController *controller, int showFieldMs)
    : Modal(controller), _showFieldMs(showFieldMs)
{
}

PasswordModal::~PasswordModal()
{
    // Repeats the cleanup of dispose() for a dialog destroyed without it.
    Helper::cancel(_showField);
    if (_textArea)
        _textArea->release();
}

WelcomeController *PasswordModal::welcome() const
{
    // The cast holds because the constructor accepts only a WelcomeController.
    return static_cast<WelcomeController *>(controller());
}

void PasswordModal::buildView()
{
    Modal::buildView();
    const double width = std::round(viewWidth() * 0.9);
    _textArea = std::make_shared<AccountField>(QStringLiteral("Password"), AccountField::Kind::Password);
    _textArea->setName(QStringLiteral("PasswordBox"));
    _textArea->setPosition(std::round((viewWidth() - width) / 2), FIELD_TOP);
    addChild(_textArea);
    _textArea->build(width, FIELD_HEIGHT);
    _textArea->setCommitHandler([this] {
        if (!_submitting && !_closing)
            submit();
    });
    _showField = Helper::sleep(
        _showFieldMs,
        [this] {
            // The timer has fired, so its id is forgotten and close() has no spent timer to
            // cancel.
            _showField = 0;
            if (!_closing && _textArea)
                _textArea->show();
        },
        watch());
}

double PasswordModal::fieldBottom() const
{
    // Before the build it answers where the field will end: 170 + 70 = 240.
    return _textArea ? _textArea->y() + _textArea->componentHeight() : FIELD_TOP + FIELD_HEIGHT;
}

void PasswordModal::close()
{
    Helper::cancel(_showField);
    _showField = 0;
    if (_textArea)
        _textArea->hide();
    Modal::close();
}

void PasswordModal::dispose()
{
    Helper::cancel(_showField);
    _showField = 0;
    if (_textArea)
        _textArea->release();
    Modal::dispose();
}

} // namespace kestro
