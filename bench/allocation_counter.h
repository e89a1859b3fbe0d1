#pragma once

// Counts every heap allocation of a benchmark program. Include it in exactly one source file of the
// program: it replaces malloc, calloc and realloc, which forward to the C library's allocator.

#include <atomic>
#include <cstddef>

namespace qv::bench {

inline std::atomic<long long> g_allocations{0};

// The number of allocations so far, Qt's own included.
inline long long allocationCount()
{
    return g_allocations.load(std::memory_order_relaxed);
}

} // namespace qv::bench

extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *malloc(std::size_t size)
{
    qv::bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void *calloc(std::size_t n, std::size_t size)
{
    qv::bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void *realloc(void *p, std::size_t size)
{
    qv::bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
}
