/*
 * Draws a box and manages the native text field that lies over it. build() makes the field hidden,
 * with the hint as its actual text, and arms a focus listener; show() then places and reveals it.
 * The first focus disarms that listener and switches the field from hint look to entry look.
 * release() drops the field, after which the other methods do nothing or return empty values until
 * build() runs again.
 */
#include "AccountField.h"

#include "applib/application/views/Fonts.h"
#include "applib/managers/Configuration.h"
#include "applib/utilities/Helper.h"
#include "platform/textentry/NativeTextInput.h"

#include <algorithm>
#include <cmath>

namespace kestro {

AccountField::AccountField(const QString &hint, Kind kind) : _hint(hint), _kind(kind) {}

AccountField::~AccountField()
{
    release();
}

// A missing, zero, negative or non-finite scale counts as 1, so font sizes and insets stay usable.
double AccountField::scale()
{
    const double s = Configuration::Instance().getSize().get(QStringLiteral("scale")).toNumber();
    return std::isfinite(s) && s > 0 ? s : 1;
}

void AccountField::build(double width, double height)
{
    graphics().clear();
    setSize(width, height + BOX_EXTRA);
    Helper::drawRoundRect(*this, QRectF(0, 0, width, height + BOX_EXTRA), 0xFFFFFF);

    // Besides dropping an earlier field, this resets the armed flag; otherwise armFocus() below
    // would return without listening to the new one.
    release();
    _input = NativeTextInput::create(false);
    _input->setText(_hint);
    _input->setFontFamily(Fonts::family());
    _input->setFontSize(int(HINT_SIZE * scale()));
    _input->setColor(HINT_COLOR);
    _input->setAlign(NativeTextInput::Align::Center);
    _input->setAutoCapitalize(false);
    _input->setAutoCorrect(false);
    _input->setReturnKeyLabel(QStringLiteral("Go"));
    if (_kind == Kind::Email)
        _input->setKeyboard(NativeTextInput::Keyboard::Email);
    _input->setVisible(false);
    _commitToken = _input->addEventListener(QLatin1String(NativeTextInput::COMMIT), [this](Event &) {
        if (_onCommit)
            _onCommit();
    });
    armFocus();
}

// Until the first focus this returns the hint, so compare with hint() before treating it as an
// entry.
QString AccountField::text() const
{
    return _input ? _input->text() : QString();
}

void AccountField::setText(const QString &text)
{
    if (_input)
        _input->setText(text);
}

void AccountField::show()
{
    if (!_input)
        return;
    _input->setViewPort(fieldRect());
    _input->setVisible(true);
}

QRect AccountField::fieldRect() const
{
    // The box's place in stage units, which are the host's pixels: the same
    // rectangle the configuration's translations give for its logical place.
    const QRectF box = getRect(nullptr);
    // The inset stops at a quarter of the width, so at least half remains for text: a box 40 wide
    // at scale 1 gets 10, not 15.
    const double inset = std::min(TEXT_INSET * scale(), box.width() / 4);
    return QRect(int(std::round(box.x() + inset)), int(std::round(box.y())), int(std::round(box.width() - 2 * inset)),
                 int(std::round(box.height())));
}

void AccountField::hide()
{
    if (_input)
        _input->setVisible(false);
}

bool AccountField::isShown() const
{
    return _input && _input->visible();
}

void AccountField::armFocus()
{
    if (!_input || _focusArmed)
        return;
    _focusArmed = true;
    _focusToken = _input->addEventListener(QLatin1String(NativeTextInput::FOCUS_IN), [this](Event &) { onFocus(); });
}

void AccountField::disarmFocus()
{
    _focusArmed = false;
    if (_input)
        _input->removeEventListener(_focusToken);
    _focusToken = 0;
}

void AccountField::onFocus()
{
    if (!_input || !_focusArmed)
        return;
    disarmFocus();
    _input->setFontSize(int(TEXT_SIZE * scale()));
    _input->setColor(0x000000);
    _input->setAlign(NativeTextInput::Align::Left);
    // Bullets start here and not in build(), so that the hint stays readable.
    if (_kind == Kind::Password)
        _input->setDisplayAsPassword(true);
    if (_input->text() == _hint)
        _input->setText(QString());
}

void AccountField::release()
{
    if (!_input)
        return;
    // Emptying the member first means that calls arriving during the teardown find no field, while
    // the local pointer keeps it alive until dispose().
    const std::shared_ptr<NativeTextInput> input = std::move(_input);
    input->setVisible(false);
    input->removeEventListener(_focusToken);
    input->removeEventListener(_commitToken);
    _focusToken = _commitToken = 0;
    _focusArmed = false;
    input->dispose();
}

} // namespace kestro
