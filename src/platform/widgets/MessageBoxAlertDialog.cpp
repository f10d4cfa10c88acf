#include "MessageBoxAlertDialog.h"

#include "platform/ErrorReporter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace kestro {

bool MessageBoxAlertDialog::show(const QString &title, const QString &message, const QString &firstLabel,
                                 const Value &firstCallback, const QString &secondLabel, const Value &secondCallback)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    auto *box = new QMessageBox(QMessageBox::NoIcon, title, title, QMessageBox::NoButton, QApplication::activeWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The title stands in the box, bold over the message, as a phone's alert
    // shows it: a window title alone is lost where no window frame is drawn.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(message);
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }
    QPushButton *first = box->addButton(firstLabel, QMessageBox::AcceptRole);
    QPushButton *second = nullptr;
    if (!secondLabel.isEmpty())
        second = box->addButton(secondLabel, QMessageBox::RejectRole);
    box->setDefaultButton(first);
    // Escape or closing the window counts as the last button.
    box->setEscapeButton(second ? second : first);

    QObject::connect(box, &QMessageBox::buttonClicked, box, [first, second, firstCallback, secondCallback](QAbstractButton *pressed) {
        const Value &callback = pressed == first ? firstCallback : (pressed == second ? secondCallback : Value());
        if (callback.isFunction())
            ErrorReporter::guarded("alert button", [&callback] { callback.call(); });
    });
    box->open();
    return true;
}

} // namespace kestro
