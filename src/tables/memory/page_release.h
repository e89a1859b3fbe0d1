#pragma once

#include <cstddef>

namespace qv {

// Gives the memory pages that lie whole inside [data, data + bytes) back to the system while the
// buffer stays allocated: a large buffer read once, front to back, need not stay resident behind
// the reading. The released bytes read as zeros afterwards (they may be written again); the pages
// at the edges, which may hold other data, are kept. A no-op where the system cannot do it.
void releasePages(void *data, std::size_t bytes);

} // namespace qv
