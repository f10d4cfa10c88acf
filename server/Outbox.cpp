/*
 * Writes each message as one UTF-8 line with the time in UTC, opening the file anew for each.
 */
#include "Outbox.h"

#include "platform/Clock.h"

#include <QDateTime>
#include <QFile>

namespace kestro {

bool Outbox::post(const QString &address, const QString &link) const
{
    QFile file(_path);
    if (!file.open(QIODevice::Append))
        return false;
    // Set before the line is written, so the link goes into a restricted file.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString at = QDateTime::fromMSecsSinceEpoch(Clock::instance().epochMs(), Qt::UTC).toString(Qt::ISODate);
    const QByteArray line = QStringLiteral("%1 %2 %3\n").arg(at, address, link).toUtf8();
    return file.write(line) == line.size();
}

} // namespace kestro
