#include "tables/memory/page_release.h"

#include "tables/memory/whole_pages.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace qv {

void releasePages(void *data, std::size_t bytes)
{
#if defined(__linux__)
    const WholePages pages = wholePagesInside(data, bytes);
    if (!pages.bytes)
        return;
    // Private anonymous memory: the pages read as zeros when touched again.
    (void)madvise(pages.begin, pages.bytes, MADV_DONTNEED);
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace qv
