#pragma once

#include "core/table/large_pages.h"

#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace qv {

// The allocator of a column's arrays: memory comes zeroed and untouched, and growing an array
// writes nothing into its new elements (they are zero, or values a shrink left behind where only
// the validity bits say what holds). So a column sized for a whole table ahead of its filling takes
// memory only as its rows are written. A large array is a mapping of its own: freed, it goes back
// to the system at once instead of leaving a hole in the heap that other arrays may not fit (an
// array of `MappedBytes` or more).
template <class T, std::size_t MappedBytes = std::size_t(1) << 20>
struct ZeroedAllocator {
    using value_type = T;
    static constexpr std::size_t kMappedBytes = MappedBytes;
    template <class U>
    struct rebind {
        using other = ZeroedAllocator<U, MappedBytes>;
    };
    ZeroedAllocator() = default;
    template <class U>
    ZeroedAllocator(const ZeroedAllocator<U, MappedBytes> &) noexcept { }
    T *allocate(std::size_t n)
    {
        std::size_t bytes = n * sizeof(T);
        void *p = bytes >= kMappedBytes ? static_cast<void *>(mapPages(bytes)) : std::calloc(n, sizeof(T));
        if (!p)
            throw std::bad_alloc();
        adviseLargePages(p, bytes);
        return static_cast<T *>(p);
    }
    void deallocate(T *p, std::size_t n) noexcept
    {
        if (n * sizeof(T) >= kMappedBytes)
            unmapPages(reinterpret_cast<char *>(p), n * sizeof(T));
        else
            std::free(p);
    }
    template <class U>
    void construct(U *) noexcept { }
    template <class U, class... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const ZeroedAllocator<U, MappedBytes> &) const noexcept { return true; }
};

// A vector of a value per row whose room comes zeroed and untouched: making room for every row of a
// large table writes nothing, and the threads that fill ranges of it take its memory as they go.
template <class T>
using ZeroedVector = std::vector<T, ZeroedAllocator<T>>;

} // namespace qv
