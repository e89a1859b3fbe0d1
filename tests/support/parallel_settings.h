#pragma once

#include "runtime/parallel_work.h"

namespace qv::test {

// For the length of a test, the engines spread the work of tables from `minRows` rows over
// `threads` threads (an odd number, so that merges meet a run without a partner), in small ranges.
class SmallParallelThreshold {
public:
    explicit SmallParallelThreshold(std::size_t minRows = 64, int threads = 5) : m_saved(parallelSettings())
    {
        parallelSettings().minRows = minRows;
        parallelSettings().threads = threads;
    }
    ~SmallParallelThreshold() { parallelSettings() = m_saved; }
    SmallParallelThreshold(const SmallParallelThreshold &) = delete;
    SmallParallelThreshold &operator=(const SmallParallelThreshold &) = delete;

private:
    ParallelSettings m_saved;
};

} // namespace qv::test
