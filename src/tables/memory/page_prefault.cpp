#include "tables/memory/page_prefault.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace qv {

void prefaultForWriting(void *data, std::size_t bytes, PageSize pageSize)
{
#if defined(__linux__)
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; older kernels refuse it with EINVAL, which is harmless
#endif
    constexpr std::size_t kWorthIt = std::size_t(1) << 20;
    if (!data || bytes < kWorthIt)
        return;
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    // Only whole pages inside the buffer: the pages at its edges may hold other data.
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
    if (end <= begin)
        return;
    // Large pages first, where the system gives them on request: one mapping per 2 MiB, not 512.
    if (pageSize == PageSize::large)
        (void)madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
    (void)madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
    (void)pageSize;
#endif
}

} // namespace qv
