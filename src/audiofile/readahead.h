#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// Reads a stretch of a file on a thread of its own, so that the next stretch
// is read while the caller decodes the one before: the copy out of the page
// cache then costs the decoding thread nothing. One read at a time; joins its
// thread when destroyed.
class ReadAhead {
public:
    // The descriptor stays the caller's and must outlive this.
    explicit ReadAhead(int fd);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Ordinary reads of `count` bytes from `from` on, up to the file's end;
    // how many were read.
    static uint64_t readAt(int fd, uint8_t* into, uint64_t from, uint64_t count);

    // Starts reading `count` bytes from `from` on, after the read before.
    void start(uint64_t from, uint64_t count);
    // Whether the read started last covers those bytes.
    bool covers(uint64_t from, uint64_t count) const;
    // Waits for the read started last and swaps its bytes into `into`; how
    // many there are (fewer than asked when the file ended early).
    uint64_t take(std::vector<uint8_t>& into);

private:
    void run();

    const int fd;
    std::mutex mutex;
    std::condition_variable changed;
    bool requested = false;
    bool stopping = false;
    uint64_t from = 0;
    uint64_t count = 0;
    uint64_t got = 0;
    std::vector<uint8_t> buffer;
    std::thread reader; // last: started once the state above exists
};
