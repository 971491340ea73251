#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

// Has the kernel back freshly allocated buffers with pages, on another core,
// piece by piece in the order in which they are about to be filled: for a
// large decoded file, zeroing fresh pages costs about as much as decoding.
// Only asks the kernel to fault pages in; never reads or writes the buffers.
// Joins its thread when destroyed. Small buffers, a single core, or a kernel
// without MADV_POPULATE_WRITE leave the faults to the writer.
class PagePrefaulter {
public:
    // `bytes` of every buffer, the same offsets of all of them at a time.
    PagePrefaulter(const std::vector<const void*>& buffers, size_t bytes);
    ~PagePrefaulter();
    PagePrefaulter(const PagePrefaulter&) = delete;
    PagePrefaulter& operator=(const PagePrefaulter&) = delete;

private:
    static void populate(const std::vector<uintptr_t>& buffers, size_t bytes);

    std::thread helper;
};
