/*
 * Wraps one child field of the host, single-line or multi-line, and turns its signals and focus
 * events into the entry's own events. _widget points to whichever field was made and turns null
 * when the host deletes it, so the methods test it before touching _line or _plain. _lastText
 * keeps the last known text: it filters out repeated changes in the multi-line field and still
 * answers text() once the field is gone. propertiesChanged() writes all properties to the field
 * again whenever it runs.
 */
#include "WidgetTextInput.h"

#include <QEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace kestro {

WidgetTextInput::WidgetTextInput(QWidget *host, bool multiline) : NativeTextInput(multiline)
{
    if (multiline) {
        _plain = new QPlainTextEdit(host);
        _plain->setFrameStyle(0);
        _plain->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        _widget = _plain;
        QObject::connect(_plain, &QPlainTextEdit::textChanged, this, [this] { onPlainTextChanged(); });
    } else {
        _line = new QLineEdit(host);
        _line->setFrame(false);
        _widget = _line;
        // textEdited, not textChanged: only the user's edits are changes.
        QObject::connect(_line, &QLineEdit::textEdited, this, [this] {
            _lastText = _line->text();
            send(CHANGE);
        });
        QObject::connect(_line, &QLineEdit::returnPressed, this, [this] { send(COMMIT); });
    }
    _widget->installEventFilter(this);
    if (QInputMethod *im = QGuiApplication::inputMethod()) {
        QObject::connect(im, &QInputMethod::visibleChanged, this, [this, im] {
            // The input method is shared by the whole application, so an entry reports the
            // keyboard only while its own field has focus, and _keyboardShown drops repeats of the
            // same state.
            if (!_widget || !_widget->hasFocus())
                return;
            const bool shown = im->isVisible();
            if (shown == _keyboardShown)
                return;
            _keyboardShown = shown;
            send(shown ? SOFT_KEYBOARD_ACTIVATE : SOFT_KEYBOARD_DEACTIVATE);
        });
    }
    // Gives the new field the entry's starting properties, its geometry and visibility among them.
    propertiesChanged();
}

WidgetTextInput::~WidgetTextInput()
{
    // Later, not now: the last owner may let go from inside one of the field's
    // own signals.
    if (_widget) {
        // Removed before hide(), which can take focus away and would otherwise send FOCUS_OUT from
        // a half-destroyed entry.
        _widget->removeEventFilter(this);
        _widget->hide();
        _widget->deleteLater();
    }
}

QString WidgetTextInput::text() const
{
    if (!_widget)
        return _lastText;
    // _line and _plain are raw pointers, valid only while _widget is set, hence the check before
    // them.
    return _line ? _line->text() : _plain->toPlainText();
}

void WidgetTextInput::setText(const QString &text)
{
    _lastText = text;
    if (!_widget)
        return;
    // QPlainTextEdit raises textChanged for text set by code as well; the flag keeps that from
    // going out as a CHANGE. QLineEdit needs no such help, as textEdited stays quiet here.
    _settingText = true;
    if (_line)
        _line->setText(text);
    else
        _plain->setPlainText(text);
    _settingText = false;
}

void WidgetTextInput::onPlainTextChanged()
{
    if (_settingText || !_plain)
        return;
    QString current = _plain->toPlainText();
    const QString cut = limited(current);
    if (cut != current) {
        // QPlainTextEdit has no length limit of its own.
        _settingText = true;
        _plain->setPlainText(cut);
        _plain->moveCursor(QTextCursor::End);
        _settingText = false;
        current = cut;
    }
    // An edit that the limit undoes, such as a sixth character under a limit of five, leaves the
    // text equal to _lastText, and no CHANGE is sent.
    if (current == _lastText)
        return;
    _lastText = current;
    send(CHANGE);
}

void WidgetTextInput::assignFocus()
{
    if (_widget && _widget->isVisible())
        _widget->setFocus(Qt::OtherFocusReason);
}

void WidgetTextInput::clearFocus()
{
    if (_widget)
        _widget->clearFocus();
}

bool WidgetTextInput::hasFocus() const
{
    return _widget && _widget->hasFocus();
}

int WidgetTextInput::softKeyboardHeight() const
{
    QInputMethod *im = QGuiApplication::inputMethod();
    if (!im || !im->isVisible())
        return 0;
    return qRound(im->keyboardRectangle().height());
}

void WidgetTextInput::dispose()
{
    // Listeners go first, so nothing that hiding the field sets off reaches them.
    removeAllEventListeners();
    if (_widget) {
        _widget->removeEventFilter(this);
        // Saved while the field still exists; afterwards text() answers from _lastText.
        _lastText = text();
        _widget->hide();
        _widget->deleteLater();
    }
    _widget = nullptr;
    _line = nullptr;
    _plain = nullptr;
}

void WidgetTextInput::propertiesChanged()
{
    if (!_widget)
        return;
    QFont font = _widget->font();
    if (!fontFamily().isEmpty())
        font.setFamily(fontFamily());
    // QFont accepts only pixel sizes above zero.
    font.setPixelSize(qMax(1, fontSize()));
    font.setBold(bold());
    _widget->setFont(font);
    // Any alpha bits are dropped, and name() writes the rest for the style sheet: 0x12AF31 becomes
    // #12af31.
    const QColor colour = QColor::fromRgb(QRgb(color()));
    // Transparent, borderless: the field shows over whatever the stage draws.
    _widget->setStyleSheet(QStringLiteral("background: transparent; border: none; color: %1;").arg(colour.name()));
    const Qt::Alignment horizontal = align() == Align::Center  ? Qt::AlignHCenter
                                     : align() == Align::Right ? Qt::AlignRight
                                                               : Qt::AlignLeft;
    if (_line) {
        // Without a limit of its own the entry uses QLineEdit's default maximum.
        _line->setMaxLength(maxChars() > 0 ? maxChars() : 32767);
        _line->setReadOnly(!editable());
        _line->setAlignment(horizontal | Qt::AlignVCenter);
        _line->setEchoMode(displayAsPassword() ? QLineEdit::Password : QLineEdit::Normal);
    } else {
        _plain->setReadOnly(!editable());
        // A new limit does not raise textChanged, so the text already in the field is checked
        // here; if it gets cut, a CHANGE goes out.
        onPlainTextChanged();
    }
    Qt::InputMethodHints hints = Qt::ImhNone;
    if (!autoCapitalize())
        hints |= Qt::ImhNoAutoUppercase;
    if (!autoCorrect())
        hints |= Qt::ImhNoPredictiveText;
    if (keyboard() == Keyboard::Email)
        hints |= Qt::ImhEmailCharactersOnly;
    if (displayAsPassword())
        hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
    _widget->setInputMethodHints(hints);
    _widget->setGeometry(viewPort());
    _widget->setVisible(visible());
    if (visible())
        _widget->raise();
}

bool WidgetTextInput::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _widget.data()) {
        if (event->type() == QEvent::FocusIn)
            send(FOCUS_IN);
        else if (event->type() == QEvent::FocusOut)
            send(FOCUS_OUT);
    }
    // Focus events are only observed, not consumed, so the field still handles them itself.
    return QObject::eventFilter(watched, event);
}

} // namespace kestro
