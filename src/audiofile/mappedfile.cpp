#include "audiofile/mappedfile.h"

#include <cerrno>
#include <new>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

MappedFile::MappedFile(const std::string& path)
{
    // Non-blocking, so that opening a FIFO returns at once instead of
    // waiting for a writer; fstat then turns it away with anything else that
    // has no length to read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
        ::close(fd);
        return;
    }
    length = size_t(info.st_size);
    state = Status::Ok;
    if (length > 0) {
        void* map = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (map != MAP_FAILED) {
            mapped = true;
            bytes = static_cast<const uint8_t*>(map);
        } else if (!readWhole(fd)) {
            state = Status::CannotRead;
        }
    }
    ::close(fd);
}

MappedFile::~MappedFile()
{
    if (mapped)
        ::munmap(const_cast<uint8_t*>(bytes), length);
}

bool MappedFile::readWhole(int fd)
{
    buffer.reset(new (std::nothrow) uint8_t[length]);
    if (!buffer)
        return false;
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, buffer.get() + done, length - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    bytes = buffer.get();
    return true;
}
