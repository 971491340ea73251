#include "audiofile/pageprefaulter.h"

#include <algorithm>
#include <system_error>

#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

// Below this a second thread costs more than it saves.
constexpr size_t minimumBytes = size_t(4) << 20;
constexpr uintptr_t piece = uintptr_t(1) << 20;

} // namespace

PagePrefaulter::PagePrefaulter(const std::vector<const void*>& buffers, size_t bytes)
{
    if (bytes < minimumBytes || std::thread::hardware_concurrency() < 2)
        return;
    std::vector<uintptr_t> addresses;
    for (const void* buffer : buffers)
        addresses.push_back(reinterpret_cast<uintptr_t>(buffer));
    try {
        helper = std::thread([addresses = std::move(addresses), bytes] { populate(addresses, bytes); });
    } catch (const std::system_error&) {
    }
}

PagePrefaulter::~PagePrefaulter()
{
    if (helper.joinable())
        helper.join();
}

void PagePrefaulter::populate(const std::vector<uintptr_t>& buffers, size_t bytes)
{
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    for (uintptr_t offset = 0; offset < bytes; offset += piece) {
        for (const uintptr_t buffer : buffers) {
            // Whole pages only. The first may begin before the buffer, which
            // does no harm: populating a page never changes what it holds.
            // The last, partial one faults in when it is written.
            const uintptr_t begin = (buffer + offset) & ~(page - 1);
            const uintptr_t end = std::min<uintptr_t>(buffer + bytes, buffer + offset + piece) & ~(page - 1);
            if (end > begin && madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) != 0)
                return;
        }
    }
}
