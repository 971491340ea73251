#pragma once

#include <QtGlobal>

// What the kernel says could still be allocated without swapping or the
// out-of-memory killer stepping in.
namespace SystemMemory {

// MemAvailable from /proc/meminfo in bytes; -1 when it cannot be read.
qint64 availableBytes();

// The MemAvailable line of a /proc/meminfo text, in bytes; -1 if absent.
qint64 parseAvailableBytes(const QByteArray& meminfo);

} // namespace SystemMemory
