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

// Asks for 2 MiB pages over the whole ones inside a large array: its first writes then map memory
// in a large page at a time instead of 4 KiB at a time. Takes no memory by itself.
inline void adviseLargePages(void *data, std::size_t bytes)
{
#ifdef __linux__
    constexpr std::size_t kLarge = std::size_t(2) << 20;
    if (bytes < 2 * kLarge)
        return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kLarge - 1) & ~std::uintptr_t(kLarge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~std::uintptr_t(kLarge - 1);
    if (end > begin)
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
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    if (bytes < (std::size_t(64) << 10))
        return;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
    if (end > begin)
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
    static const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    bytes = (bytes + page - 1) & ~(page - 1);
    constexpr std::size_t kLarge = std::size_t(2) << 20;
    if (bytes < kLarge) {
        void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return p == MAP_FAILED ? nullptr : static_cast<char *>(p);
    }
    // Started on a 2 MiB boundary, so that large pages cover all of it but its last part: a mapping
    // the system places where it likes would fault its edges in 4 KiB at a time.
    void *p = mmap(nullptr, bytes + kLarge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (at + kLarge - 1) & ~std::uintptr_t(kLarge - 1);
    if (aligned > at)
        (void)munmap(p, aligned - at);
    if (const std::size_t after = kLarge - (aligned - at))
        (void)munmap(reinterpret_cast<void *>(aligned + bytes), after);
    return reinterpret_cast<char *>(aligned);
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
    static const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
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
