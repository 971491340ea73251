#pragma once

#include <string>

// The SHA-256 of a file's bytes, as `sha256sum` prints it.
class FileDigest {
public:
    // Lower-case hex; empty when the file cannot be read to its end.
    static std::string sha256(const std::string& path);
};
