/*
 * Reads the kernel's MemAvailable figure from /proc/meminfo: availableBytes opens the file and
 * hands its whole text to parseAvailableBytes, and either step failing gives -1.
 */
#include "audio/loading/systemmemory.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace SystemMemory {

qint64 availableBytes()
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // A proc file has no size: read it as a stream.
    return parseAvailableBytes(file.readAll());
}

qint64 parseAvailableBytes(const QByteArray& meminfo)
{
    for (const QByteArray& line : meminfo.split('\n')) {
        if (!line.startsWith("MemAvailable:"))
            continue;
        // "MemAvailable:" is 13 bytes, so the rest, e.g. "  8000 kB", simplifies to "8000 kB":
        // value 8000, unit "kb", result 8192000 bytes.
        const QList<QByteArray> fields = line.mid(13).simplified().split(' ');
        bool ok = false;
        const qint64 value = fields.value(0).toLongLong(&ok);
        if (!ok || value < 0)
            return -1;
        const QByteArray unit = fields.value(1).toLower();
        if (unit == "kb")
            return value * 1024;
        // A bare number is taken as bytes; any other unit gives -1.
        return unit.isEmpty() ? value : -1;
    }
    return -1;
}

} // namespace SystemMemory
