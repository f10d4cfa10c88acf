/*
 * The cast gives null for a missing or non-GUI application, and then setText() does nothing and
 * text() returns an empty string.
 */
#include "QtSystemClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace kestro {

void QtSystemClipboard::setText(const QString &text)
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::clipboard()->setText(text);
}

QString QtSystemClipboard::text() const
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QGuiApplication::clipboard()->text();
    return QString();
}

} // namespace kestro
