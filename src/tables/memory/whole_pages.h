#pragma once

#include <cstddef>
#include <cstdint>

#ifdef __linux__
#include <unistd.h>
#endif

namespace qv {

// The memory pages that lie whole inside a buffer: the pages at its edges may hold other data.
struct WholePages {
    void *begin = nullptr;
    std::size_t bytes = 0; // 0: none
};

#ifdef __linux__
inline WholePages wholePagesInside(void *data, std::size_t bytes)
{
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
    if (!data || end <= begin)
        return {};
    return {reinterpret_cast<void *>(begin), std::size_t(end - begin)};
}
#endif

} // namespace qv
