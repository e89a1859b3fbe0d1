#pragma once

#include <cstddef>

namespace qv {

// Readies the calling thread's heap for many small allocations that together take about `bytes`
// (the values and texts of a stretch of converted rows). Mapping fresh memory in page by page, on the first
// write to each page, costs more than filling it; this takes the memory from the heap in blocks
// small enough to stay inside it, maps their pages in with one call per contiguous run, and gives
// all blocks but the last back to the heap, which then cuts the small allocations that follow out
// of memory that is mapped already. The last block is kept until destruction so that the heap does
// not return the rest to the system in between. Changes no allocator setting; a no-op where the
// system cannot map pages in ahead.
class HeapReserve {
public:
    explicit HeapReserve(std::size_t bytes);
    ~HeapReserve();
    HeapReserve(const HeapReserve &) = delete;
    HeapReserve &operator=(const HeapReserve &) = delete;

private:
    void *m_last = nullptr;
};

} // namespace qv
