#pragma once

#include "platform/textentry/NativeTextInput.h"

#include <QObject>
#include <QPointer>

class QWidget;
class QLineEdit;
class QPlainTextEdit;

namespace kestro {

// The desktop's native text entry: a QLineEdit or a QPlainTextEdit placed over
// the host widget at the view port. The field belongs to the host; if the host
// goes first, this entry turns inert.
class WidgetTextInput : public QObject, public NativeTextInput {
public:
    WidgetTextInput(QWidget *host, bool multiline);
    ~WidgetTextInput() override;

    QString text() const override;
    void setText(const QString &text) override;
    void assignFocus() override;
    void clearFocus() override;
    bool hasFocus() const override;
    int softKeyboardHeight() const override;
    void dispose() override;

    // The field itself, for tests and for the host's layout.
    QWidget *widget() const { return _widget; }

protected:
    void propertiesChanged() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onPlainTextChanged();

    QPointer<QWidget> _widget;
    QLineEdit *_line = nullptr;
    QPlainTextEdit *_plain = nullptr;
    QString _lastText;
    bool _settingText = false;
    bool _keyboardShown = false;
};

} // namespace kestro
