#pragma once

// The page-level memory calls of the run table: large pages for its arrays, pages given back from
// behind a shrunk array, and mappings of their own for the text blocks of a parallel conversion.

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace qv {

inline constexpr std::size_t kLargePageBytes = std::size_t(2) << 20;

#ifdef __linux__
inline std::size_t pageBytes()
{
    static const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    return page;
}

// The part of [data, data + bytes) that starts and ends on multiples of `unit` (a power of two);
// empty (end <= begin) where there is none.
struct AlignedInside {
    std::uintptr_t begin, end;
};
inline AlignedInside alignedInside(const void *data, std::size_t bytes, std::size_t unit)
{
    const auto at = reinterpret_cast<std::uintptr_t>(data);
    return {(at + unit - 1) & ~std::uintptr_t(unit - 1), (at + bytes) & ~std::uintptr_t(unit - 1)};
}
#endif

// Asks for 2 MiB pages over the whole ones inside a large array: its first writes then map memory
// in a large page at a time instead of 4 KiB at a time. Takes no memory by itself.
inline void adviseLargePages(void *data, std::size_t bytes)
{
#ifdef __linux__
    if (bytes < 2 * kLargePageBytes)
        return;
    if (const auto [begin, end] = alignedInside(data, bytes, kLargePageBytes); end > begin)
        (void)madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

// Gives the pages that lie whole inside [data, data + bytes) back to the system; they read as
// zeros afterwards. For the room an array keeps past its cells when it shrinks: it would stay
// resident, unused, until the array is freed. Ranges under 64 KiB are left alone.
inline void releaseWholePages(void *data, std::size_t bytes)
{
#ifdef __linux__
    if (bytes < (std::size_t(64) << 10))
        return;
    if (const auto [begin, end] = alignedInside(data, bytes, pageBytes()); end > begin)
        (void)madvise(reinterpret_cast<void *>(begin), end - begin, MADV_DONTNEED);
#else
    (void)data;
    (void)bytes;
#endif
}

// A mapping of its own of at least `bytes`, in whole pages (its size in `bytes`), zeroed, or null.
// Pages never written take no memory, and unmapping gives them back at once, where freed heap memory
// stays with the process as holes between the allocations that live on.
inline char *mapPages(std::size_t &bytes)
{
#ifdef __linux__
    bytes = (bytes + pageBytes() - 1) & ~(pageBytes() - 1);
    // A large one starts on a 2 MiB boundary, so that large pages cover all of it but its last
    // part: a mapping the system places where it likes would fault its edges in 4 KiB at a time.
    const std::size_t slack = bytes < kLargePageBytes ? 0 : kLargePageBytes;
    void *p = mmap(nullptr, bytes + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t start = slack ? alignedInside(p, bytes + slack, slack).begin : at;
    if (start > at)
        (void)munmap(p, start - at);
    if (const std::size_t after = slack - (start - at))
        (void)munmap(reinterpret_cast<void *>(start + bytes), after);
    return reinterpret_cast<char *>(start);
#else
    return static_cast<char *>(std::calloc(bytes, 1)); // zeroed, as fresh pages are
#endif
}

// Gives back what mapPages gave, of the size it was asked for or cut to.
inline void unmapPages(char *data, std::size_t bytes)
{
#ifdef __linux__
    if (data)
        (void)munmap(data, bytes);
#else
    (void)bytes;
    std::free(data);
#endif
}

// Cuts a mapping of `bytes` to the whole pages that hold its first `used`, in place; gives its new
// size.
inline std::size_t shrinkMapping(char *data, std::size_t bytes, std::size_t used)
{
#ifdef __linux__
    const std::size_t page = pageBytes();
    const std::size_t kept = std::max<std::size_t>(page, (used + page - 1) & ~(page - 1));
    if (kept < bytes)
        (void)munmap(data + kept, bytes - kept);
    return std::min(kept, bytes);
#else
    (void)data;
    (void)used;
    return bytes;
#endif
}

} // namespace qv
