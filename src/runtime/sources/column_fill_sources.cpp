/*
 * Holds one process-wide set of AI sources; the setter overwrites it in place, so references
 * handed out earlier see the change.
 */
#include "runtime/sources/column_fill_sources.h"

namespace qv {

namespace {

AiFillSources &installedSources()
{
    static AiFillSources sources;
    return sources;
}

} // namespace

void setAiFillSources(AiFillSources sources)
{
    installedSources() = std::move(sources);
}

const AiFillSources &aiFillSources()
{
    return installedSources();
}

} // namespace qv
