#pragma once

#include <cstddef>
#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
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

} // namespace qv
