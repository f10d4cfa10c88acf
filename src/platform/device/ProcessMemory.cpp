/*
 * Reads the kernel's page count for this process and turns it into bytes, with -1 for a failure at
 * any step.
 */
#include "ProcessMemory.h"

#include <QFile>

#include <unistd.h>

namespace kestro {

qint64 ProcessMemory::residentBytes()
{
    // statm: total and resident sizes in pages.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    if (fields.size() < 2)
        return -1;
    bool ok = false;
    const qint64 pages = fields.at(1).toLongLong(&ok);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // 1200 pages of 4096 bytes give 4915200.
    return ok && pageSize > 0 ? pages * pageSize : -1;
}

} // namespace kestro
