/*
 * Hands an alert to the installed AlertDialog, putting "OK" in place of an empty first label. If
 * the dialog reports that it was not shown, a warning with the title is logged.
 */
#include "Alert.h"

#include "Logger.h"
#include "platform/dialogs/AlertDialog.h"

namespace kestro {

void Alert::show(const QString &title, const QString &message, const QString &firstLabel, const Value &firstCallback,
                 const QString &secondLabel, const Value &secondCallback)
{
    const QString label = firstLabel.isEmpty() ? QStringLiteral("OK") : firstLabel;
    if (!AlertDialog::instance().show(title, message, label, firstCallback, secondLabel, secondCallback))
        Logger::Instance().warn(QStringLiteral("Alert: no dialog could be shown for \"%1\"").arg(title));
}

} // namespace kestro
