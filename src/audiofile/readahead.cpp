/*
 * One reader thread and the caller share from, count, got and buffer under one mutex. start
 * publishes a range and sets requested; run copies it, reads without the lock, then stores got and
 * clears requested. take waits for that and swaps the buffer out. Because start and take both wait
 * for requested to clear, a new request never overwrites one in flight, and the buffer is never
 * swapped while it is being read into.
 */
#include "audiofile/readahead.h"

#include <cerrno>

#include <unistd.h>

// The thread starts last in member order, so everything run touches already exists.
ReadAhead::ReadAhead(int fd) : fd(fd), reader([this] { run(); })
{
}

ReadAhead::~ReadAhead()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    // A read in progress finishes before run sees stopping and returns.
    reader.join();
}

uint64_t ReadAhead::readAt(int fd, uint8_t* into, uint64_t from, uint64_t count)
{
    uint64_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, into + done, count - done, off_t(from + done));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means end of file; an error also stops here, and the short count tells the caller.
        if (n <= 0)
            break;
        done += uint64_t(n);
    }
    return done;
}

void ReadAhead::start(uint64_t start, uint64_t bytes)
{
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return !requested; });
    from = start;
    count = bytes;
    requested = true;
    changed.notify_all();
}

bool ReadAhead::covers(uint64_t start, uint64_t bytes) const
{
    // Only the caller's thread changes these.
    return start == from && bytes <= count;
}

uint64_t ReadAhead::take(std::vector<uint8_t>& into)
{
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return !requested; });
    // The caller gets the filled buffer, and its old one becomes the target of the next read, so
    // nothing is copied.
    into.swap(buffer);
    // Zero makes covers false for any nonempty range until start is called again.
    count = 0;
    return got;
}

void ReadAhead::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return requested || stopping; });
        if (stopping)
            return;
        const uint64_t start = from;
        const uint64_t bytes = count;
        // The range and buffer belong to this thread until requested is cleared, so the read runs
        // without the lock.
        lock.unlock();
        if (buffer.size() < bytes)
            buffer.resize(bytes);
        const uint64_t done = readAt(fd, buffer.data(), start, bytes);
        lock.lock();
        got = done;
        requested = false;
        changed.notify_all();
    }
}
