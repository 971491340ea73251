/*
 * Takes stamps from stat or fstat and compares all five fields, with both times checked to the
 * nanosecond.
 */
#include "audiofile/filestamp.h"

#include <sys/stat.h>

namespace {

bool sameTime(const timespec& a, const timespec& b)
{
    // Seconds and nanoseconds must both match, so two writes within one second still give
    // different stamps where the file system keeps finer times.
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

FileStamp::FileStamp(const struct stat& info)
    : device(info.st_dev), inode(info.st_ino), size(info.st_size), modified(info.st_mtim), statusChanged(info.st_ctim)
{
}

std::optional<FileStamp> FileStamp::ofPath(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileStamp(info);
}

std::optional<FileStamp> FileStamp::ofDescriptor(int fd)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return FileStamp(info);
}

bool FileStamp::operator==(const FileStamp& other) const
{
    return device == other.device && inode == other.inode && size == other.size
           && sameTime(modified, other.modified) && sameTime(statusChanged, other.statusChanged);
}
