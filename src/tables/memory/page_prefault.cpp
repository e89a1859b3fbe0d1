#include "tables/memory/page_prefault.h"

#include "tables/memory/whole_pages.h"

#include "tables/import/row_conversion.h"

#include <algorithm>
#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace qv {

void prefaultForWriting(void *data, std::size_t bytes, PageSize pageSize)
{
#if defined(__linux__)
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; older kernels refuse it with EINVAL, which is harmless
#endif
    constexpr std::size_t kWorthIt = std::size_t(1) << 20;
    if (bytes < kWorthIt)
        return;
    const WholePages pages = wholePagesInside(data, bytes);
    if (!pages.bytes)
        return;
    if (pageSize == PageSize::large) {
        // Large pages, where the system gives them on request: the writers' first touches then map
        // in 2 MiB at a time, each fault on its own thread and without the process's memory-map
        // lock, which a mapping in of the whole range would hold while the window's thread waits
        // to map memory of its own (and which was slower besides).
        (void)madvise(pages.begin, pages.bytes, MADV_HUGEPAGE);
        return;
    }
    // Normal pages are mapped in ahead, in stretches that each take the memory-map lock briefly
    // and let go of it before the next; a large buffer by several threads at once.
    constexpr std::size_t kLockStretch = std::size_t(2) << 20;
    const auto populate = [](char *from, char *to) {
        for (; from < to; from += kLockStretch)
            (void)madvise(from, std::size_t(std::min<std::ptrdiff_t>(to - from, kLockStretch)), MADV_POPULATE_WRITE);
    };
    constexpr std::size_t kStretch = std::size_t(32) << 20;
    char *const begin = static_cast<char *>(pages.begin);
    char *const end = begin + pages.bytes;
    if (pages.bytes < 2 * kStretch) {
        populate(begin, end);
        return;
    }
    forEachSideBySide((pages.bytes + kStretch - 1) / kStretch, [begin, end, &populate](std::size_t k) {
        char *const from = begin + k * kStretch;
        populate(from, std::min(end, from + kStretch));
    });
#else
    (void)data;
    (void)bytes;
    (void)pageSize;
#endif
}

} // namespace qv
