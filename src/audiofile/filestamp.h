#pragma once

#include <ctime>
#include <optional>
#include <string>

#include <sys/types.h>

struct stat;

// One version of one file: the same file (device and inode) with the same
// size and the same times of its last change. Truncating, writing, replacing
// or deleting the file gives it another stamp, so reading a file between two
// equal stamps read one consistent version of it.
class FileStamp {
public:
    // Nothing when the file cannot be looked at.
    static std::optional<FileStamp> ofPath(const std::string& path);
    static std::optional<FileStamp> ofDescriptor(int fd);

    bool operator==(const FileStamp& other) const;
    bool operator!=(const FileStamp& other) const { return !(*this == other); }

private:
    explicit FileStamp(const struct stat& info);

    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec statusChanged{}; // also moves when the file is deleted or renamed
};
