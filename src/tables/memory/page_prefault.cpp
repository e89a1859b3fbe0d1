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
    // Large pages first, where the system gives them on request: one mapping per 2 MiB, not 512.
    if (pageSize == PageSize::large)
        (void)madvise(pages.begin, pages.bytes, MADV_HUGEPAGE);
    // The system zeroes every page it maps in: a large buffer is mapped in by several threads at
    // once, in stretches of whole large pages.
    constexpr std::size_t kStretch = std::size_t(32) << 20;
    if (pages.bytes < 2 * kStretch) {
        (void)madvise(pages.begin, pages.bytes, MADV_POPULATE_WRITE);
        return;
    }
    char *const begin = static_cast<char *>(pages.begin);
    char *const end = begin + pages.bytes;
    forEachSideBySide((pages.bytes + kStretch - 1) / kStretch, [begin, end](std::size_t k) {
        char *const from = begin + k * kStretch;
        (void)madvise(from, std::size_t(std::min(end, from + kStretch) - from), MADV_POPULATE_WRITE);
    });
#else
    (void)data;
    (void)bytes;
    (void)pageSize;
#endif
}

} // namespace qv
