/*
 * Streams a file through SHA-256 and returns the hex digest, or an empty string on failure.
 */
#include "session/filefingerprint.h"

#include <QCryptographicHash>
#include <QFile>

namespace FileFingerprint {

QString sha256(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // atEnd catches a read that stopped early.
    if (!hash.addData(&file) || !file.atEnd())
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace FileFingerprint
