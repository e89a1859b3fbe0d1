#pragma once

#include <cstddef>

namespace qv {

// The pages a prefaulted buffer asks for. `large` (2 MiB pages, where the system gives them on
// request) suits a buffer of our own that is filled in full: one mapping per 2 MiB instead of 512.
// Memory shared with other allocations (the heap) keeps `normal` pages, so that what is freed in it
// can go back to the system.
enum class PageSize { normal, large };

// Maps in, at once, the memory pages of a large buffer that is about to be written in full. The
// first write to each page otherwise traps into the kernel page by page, which for hundreds of
// megabytes costs more than the writing itself; asking for the whole range in one call is cheaper,
// and with large pages many times cheaper. A no-op for small buffers and where the system cannot
// do it.
void prefaultForWriting(void *data, std::size_t bytes, PageSize pageSize = PageSize::large);

} // namespace qv
