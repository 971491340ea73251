#pragma once

#include "audiofile/filestamp.h"
#include "audiofile/readahead.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The bytes of a file image for the decoder: a block of memory, or a regular
// file read with ordinary reads, a window at a time. Reading a file in
// windows keeps what the decoder looks at in the cache and the file out of
// memory, and a file that another program truncates, rewrites or deletes
// meanwhile makes a read fail or the image count as changed, never the
// process (a mapped file that shrinks kills it with SIGBUS).
class ByteWindow {
public:
    enum class Status {
        Ok,
        CannotOpen, // missing, unreadable, or not a regular file
    };

    // The caller keeps the memory alive.
    ByteWindow(const uint8_t* data, size_t size);
    explicit ByteWindow(const std::string& path);
    ~ByteWindow();
    ByteWindow(const ByteWindow&) = delete;
    ByteWindow& operator=(const ByteWindow&) = delete;

    Status status() const { return state; }
    // Of the file when it was opened.
    uint64_t size() const { return length; }

    // The `count` bytes from `index` on, and the byte before them when index
    // is not 0 (the decoder loads whole words that end in a sample); valid
    // until the next call. Null when the image does not hold them all, or a
    // read of the file failed or came up short, now or before. A long span
    // is taken as one of a run: the span of the same length that follows it
    // is read meanwhile.
    const uint8_t* span(uint64_t index, uint64_t count);

    // Whether every read found the file as it was when it was opened.
    bool unchanged() const;

private:
    bool fill(uint64_t from, uint64_t count);

    Status state = Status::CannotOpen;
    uint64_t length = 0;
    int fd = -1;
    std::optional<FileStamp> openedAs;
    bool readFailed = false;
    // The bytes from windowStart to windowStart + windowLength: the memory
    // image as a whole, or the last window read from the file.
    const uint8_t* window = nullptr;
    uint64_t windowStart = 0;
    uint64_t windowLength = 0;
    std::vector<uint8_t> buffer;
    std::unique_ptr<ReadAhead> ahead; // before the descriptor is closed
};
