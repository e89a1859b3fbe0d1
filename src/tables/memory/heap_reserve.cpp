#include "tables/memory/heap_reserve.h"

#include "tables/memory/page_prefault.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace qv {

namespace {

// Below the size from which the allocator maps a block on its own (128 KiB by default), so the
// blocks come from the heap and join up again when freed.
constexpr std::size_t kBlock = std::size_t(64) << 10;

} // namespace

HeapReserve::HeapReserve(std::size_t bytes)
{
#if defined(__linux__) && defined(__GLIBC__)
    if (bytes < kBlock * 16)
        return;
    std::vector<void *> blocks;
    blocks.reserve(bytes / kBlock + 1);
    for (std::size_t taken = 0; taken < bytes; taken += kBlock) {
        void *b = std::malloc(kBlock);
        if (!b)
            break;
        blocks.push_back(b);
    }
    // Blocks cut one after another from the heap's end lie side by side: map each run in at once.
    std::uintptr_t runStart = 0, runEnd = 0;
    auto flush = [&] {
        if (runEnd > runStart)
            prefaultForWriting(reinterpret_cast<void *>(runStart), runEnd - runStart, PageSize::normal);
    };
    for (void *b : blocks) {
        const auto start = reinterpret_cast<std::uintptr_t>(b);
        // Neighbours are apart by the allocator's few bytes of bookkeeping.
        if (start >= runEnd && start - runEnd <= 64) {
            runEnd = start + kBlock;
        } else {
            flush();
            runStart = start;
            runEnd = start + kBlock;
        }
    }
    flush();
    if (blocks.empty())
        return;
    m_last = blocks.back();
    blocks.pop_back();
    for (void *b : blocks)
        std::free(b);
#else
    (void)bytes;
#endif
}

HeapReserve::~HeapReserve()
{
    std::free(m_last);
}

} // namespace qv
