/*
 * Shares out the indexes of a loop through one atomic counter to the calling thread and to the
 * pool threads that are free, so a slow index holds up only the thread that took it. The counter,
 * the helper count and the first exception live in the caller's frame, which therefore has to stay
 * until the helper count is back at zero.
 */
#include "core/table/table_work_pool.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace qv {

QThreadPool &tableWorkPool()
{
    // Made on the first call and never deleted, so no static destructor waits for its threads at
    // exit.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

void forEachOnFreeThreads(QThreadPool &pool, std::size_t count, const std::function<void(std::size_t)> &body)
{
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    std::condition_variable idle;
    std::size_t helping = 0;
    std::exception_ptr failure;
    const auto work = [&] {
        try {
            for (std::size_t k; (k = next.fetch_add(1)) < count;)
                body(k);
        } catch (...) {
            const std::lock_guard guard(lock);
            if (!failure)
                failure = std::current_exception();
            // The threads' next fetch_add() now yields count or more, which ends their loops.
            next = count;
        }
    };
    // The caller works too, hence one less: 10 bodies on 8 threads ask for 7 helpers. A count of 0
    // wraps around here, but next < count then keeps the loop from starting.
    const std::size_t helpers = std::min(count, std::size_t(std::max(1, pool.maxThreadCount()))) - 1;
    for (std::size_t h = 0; h < helpers && next < count; ++h) {
        {
            const std::lock_guard guard(lock);
            // Counted before the start, since a quick helper may finish and count itself off
            // before tryStart() returns.
            ++helping;
        }
        const bool started = pool.tryStart([&] {
            work();
            // Told under the lock: once the caller sees none helping, no helper touches this frame.
            const std::lock_guard guard(lock);
            if (--helping == 0)
                idle.notify_all();
        });
        if (!started) {
            const std::lock_guard guard(lock);
            --helping;
            break;
        }
    }
    work();
    std::unique_lock guard(lock);
    idle.wait(guard, [&] { return helping == 0; });
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace qv
