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
        m_plain = new QPlainTextEdit(host);
        m_plain->setFrameStyle(0);
        m_plain->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m_widget = m_plain;
        QObject::connect(m_plain, &QPlainTextEdit::textChanged, this, [this] { onPlainTextChanged(); });
    } else {
        m_line = new QLineEdit(host);
        m_line->setFrame(false);
        m_widget = m_line;
        // textEdited, not textChanged: only the user's edits are changes.
        QObject::connect(m_line, &QLineEdit::textEdited, this, [this] {
            m_lastText = m_line->text();
            send(CHANGE);
        });
        QObject::connect(m_line, &QLineEdit::returnPressed, this, [this] { send(COMMIT); });
    }
    m_widget->installEventFilter(this);
    if (QInputMethod *im = QGuiApplication::inputMethod()) {
        QObject::connect(im, &QInputMethod::visibleChanged, this, [this, im] {
            if (!m_widget || !m_widget->hasFocus())
                return;
            const bool shown = im->isVisible();
            if (shown == m_keyboardShown)
                return;
            m_keyboardShown = shown;
            send(shown ? SOFT_KEYBOARD_ACTIVATE : SOFT_KEYBOARD_DEACTIVATE);
        });
    }
    propertiesChanged();
}

WidgetTextInput::~WidgetTextInput()
{
    // Later, not now: the last owner may let go from inside one of the field's
    // own signals.
    if (m_widget) {
        m_widget->removeEventFilter(this);
        m_widget->hide();
        m_widget->deleteLater();
    }
}

QString WidgetTextInput::text() const
{
    if (!m_widget)
        return m_lastText;
    return m_line ? m_line->text() : m_plain->toPlainText();
}

void WidgetTextInput::setText(const QString &text)
{
    m_lastText = text;
    if (!m_widget)
        return;
    m_settingText = true;
    if (m_line)
        m_line->setText(text);
    else
        m_plain->setPlainText(text);
    m_settingText = false;
}

void WidgetTextInput::onPlainTextChanged()
{
    if (m_settingText || !m_plain)
        return;
    QString current = m_plain->toPlainText();
    const QString cut = limited(current);
    if (cut != current) {
        // QPlainTextEdit has no length limit of its own.
        m_settingText = true;
        m_plain->setPlainText(cut);
        m_plain->moveCursor(QTextCursor::End);
        m_settingText = false;
        current = cut;
    }
    if (current == m_lastText)
        return;
    m_lastText = current;
    send(CHANGE);
}

void WidgetTextInput::assignFocus()
{
    if (m_widget && m_widget->isVisible())
        m_widget->setFocus(Qt::OtherFocusReason);
}

void WidgetTextInput::clearFocus()
{
    if (m_widget)
        m_widget->clearFocus();
}

bool WidgetTextInput::hasFocus() const
{
    return m_widget && m_widget->hasFocus();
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
    removeAllEventListeners();
    if (m_widget) {
        m_widget->removeEventFilter(this);
        m_lastText = text();
        m_widget->hide();
        m_widget->deleteLater();
    }
    m_widget = nullptr;
    m_line = nullptr;
    m_plain = nullptr;
}

void WidgetTextInput::propertiesChanged()
{
    if (!m_widget)
        return;
    QFont font = m_widget->font();
    if (!fontFamily().isEmpty())
        font.setFamily(fontFamily());
    font.setPixelSize(qMax(1, fontSize()));
    font.setBold(bold());
    m_widget->setFont(font);
    const QColor colour = QColor::fromRgb(QRgb(color()));
    // Transparent, borderless: the field shows over whatever the stage draws.
    m_widget->setStyleSheet(QStringLiteral("background: transparent; border: none; color: %1;").arg(colour.name()));
    if (m_line) {
        m_line->setMaxLength(maxChars() > 0 ? maxChars() : 32767);
        m_line->setReadOnly(!editable());
    } else {
        m_plain->setReadOnly(!editable());
        onPlainTextChanged();
    }
    Qt::InputMethodHints hints = Qt::ImhNone;
    if (!autoCapitalize())
        hints |= Qt::ImhNoAutoUppercase;
    if (!autoCorrect())
        hints |= Qt::ImhNoPredictiveText;
    m_widget->setInputMethodHints(hints);
    m_widget->setGeometry(viewPort());
    m_widget->setVisible(visible());
    if (visible())
        m_widget->raise();
}

bool WidgetTextInput::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget.data()) {
        if (event->type() == QEvent::FocusIn)
            send(FOCUS_IN);
        else if (event->type() == QEvent::FocusOut)
            send(FOCUS_OUT);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kestro
