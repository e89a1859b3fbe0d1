#pragma once

#include <cstddef>

namespace qv {

// The pages a prefaulted buffer asks for. `large` (2 MiB pages, where the system gives them on
// request) suits a buffer of our own that is filled in full: one mapping per 2 MiB instead of 512.
// Memory shared with other allocations (the heap) keeps `normal` pages, so that what is freed in it
// can go back to the system.
enum class PageSize { normal, large };

// Readies the memory pages of a large buffer that is about to be written in full. The first write
// to each normal page traps into the kernel page by page, which for hundreds of megabytes costs
// more than the writing itself: normal pages are mapped in ahead, in stretches that never hold the
// process's memory-map lock for long. Large pages are only asked for: a trap maps in 2 MiB, and the
// writers' traps, side by side, cost less than mapping in ahead. A no-op for small buffers and
// where the system cannot do it.
void prefaultForWriting(void *data, std::size_t bytes, PageSize pageSize = PageSize::large);

} // namespace qv
