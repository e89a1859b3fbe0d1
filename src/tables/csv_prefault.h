#pragma once

#include <cstddef>

namespace qv {

// Maps in, at once, the memory pages of a large buffer that is about to be written in full. The
// first write to each page otherwise traps into the kernel page by page, which for hundreds of
// megabytes costs more than the writing itself; asking for the whole range in one call is many
// times cheaper. A no-op for small buffers and where the system cannot do it.
void prefaultForWriting(void *data, std::size_t bytes);

} // namespace qv
