#include "audiofile/bytewindow.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads of headers fetch at least this much, so that walking a chunk list
// costs few system calls.
constexpr uint64_t minimumRead = 16 << 10;

// Spans this long are samples, asked for one after the other.
constexpr uint64_t readAheadSpan = 64 << 10;

} // namespace

ByteWindow::ByteWindow(const uint8_t* data, size_t size)
    : state(Status::Ok), length(size), window(data), windowLength(size)
{
}

ByteWindow::ByteWindow(const std::string& path)
{
    // Non-blocking, so that opening a FIFO returns at once instead of
    // waiting for a writer; fstat then turns it away with anything else that
    // has no length to read.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
        ::close(fd);
        fd = -1;
        return;
    }
    length = uint64_t(info.st_size);
    openedAs = FileStamp::ofDescriptor(fd);
    state = Status::Ok;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

ByteWindow::~ByteWindow()
{
    ahead.reset();
    if (fd >= 0)
        ::close(fd);
}

const uint8_t* ByteWindow::span(uint64_t index, uint64_t count)
{
    if (index > length || count > length - index)
        return nullptr;
    const uint64_t lead = index > 0 ? 1 : 0;
    const bool inWindow = index - lead >= windowStart && index + count <= windowStart + windowLength;
    if (!inWindow && (fd < 0 || !fill(index - lead, count + lead)))
        return nullptr;
    return window + (index - windowStart);
}

bool ByteWindow::fill(uint64_t from, uint64_t count)
{
    if (readFailed)
        return false;
    const uint64_t wanted = std::min(std::max(count, minimumRead), length - from);
    uint64_t done = 0;
    if (ahead && ahead->covers(from, wanted)) {
        done = ahead->take(buffer);
    } else {
        if (buffer.size() < wanted)
            buffer.resize(wanted);
        done = ReadAhead::readAt(fd, buffer.data(), from, wanted);
    }
    window = buffer.data();
    windowStart = from;
    windowLength = done;
    // A file that ends early has shrunk since it was opened.
    readFailed = done < wanted;
    if (readFailed)
        return false;
    // The next span starts where this one ends; its read starts a byte
    // before, as this one's did.
    const uint64_t next = from + count - 1;
    if (count >= readAheadSpan && next < length) {
        if (!ahead)
            ahead = std::make_unique<ReadAhead>(fd);
        ahead->start(next, std::min(count, length - next));
    }
    return true;
}

bool ByteWindow::unchanged() const
{
    if (fd < 0)
        return state == Status::Ok;
    return !readFailed && openedAs && FileStamp::ofDescriptor(fd) == openedAs;
}
