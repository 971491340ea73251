#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The whole contents of a regular file, mapped read-only where the system
// allows it and read into memory otherwise. Mapping spares the copy of the
// file into a buffer of our own, which costs as much as decoding it.
class MappedFile {
public:
    enum class Status {
        Ok,
        CannotOpen, // missing, unreadable, or not a regular file
        CannotRead, // opened, but not all of it could be read
    };

    explicit MappedFile(const std::string& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    Status status() const { return state; }
    const uint8_t* data() const { return bytes; }
    size_t size() const { return length; }

private:
    bool readWhole(int fd);

    Status state = Status::CannotOpen;
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    bool mapped = false;
    std::unique_ptr<uint8_t[]> buffer;
};
