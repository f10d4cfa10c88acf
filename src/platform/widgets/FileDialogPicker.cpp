/*
 * Shows a file dialog and returns at once; the path reaches the callback later, and cancelling
 * calls nothing.
 */
#include "FileDialogPicker.h"

#include <QApplication>
#include <QFileDialog>

namespace kestro {

void FileDialogPicker::open(const QString &title, const QString &filterName, const QStringList &patterns,
                            Chosen chosen)
{
    // Widgets need a QApplication; without one the request ends here and chosen is not called.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    auto *dialog = new QFileDialog(nullptr, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Builds Qt's filter form: "Images" with *.png and *.jpg becomes "Images (*.png *.jpg)".
    dialog->setNameFilter(filterName + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen](const QString &path) {
        if (chosen && !path.isEmpty())
            chosen(path);
    });
    dialog->open();
}

} // namespace kestro
