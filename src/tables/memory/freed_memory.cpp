#include "tables/memory/freed_memory.h"

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qv {

void giveFreedMemoryBackSoon()
{
#if defined(__GLIBC__)
    // Trivially destroyed: a thread still waiting as the program ends reads it safely.
    static std::atomic<bool> waiting{false};
    if (waiting.exchange(true))
        return;
    try {
        std::thread([] {
            // What the caller lets go of meanwhile (the rest of a run's state) is given back too.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            waiting.store(false);
            malloc_trim(0);
        }).detach();
    } catch (const std::system_error &) {
        waiting.store(false); // no thread to be had: the memory stays with the heap
    }
#endif
}

void useHeapSettingsForManyRuns()
{
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
#endif
}

} // namespace qv
