#pragma once

#include <QString>

// The SHA-256 of a file's bytes as lower-case hex; empty when the file
// cannot be read to its end.
namespace FileFingerprint {
QString sha256(const QString& filePath);
}
