#include "core/table/string_pool.h"
#include "core/table/table_work_pool.h"

#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qv {
namespace {

using namespace std::chrono_literals;

// Threads of a pool held until let go, so that a test knows which are free.
class HeldThreads {
public:
    HeldThreads(QThreadPool &pool, int count) : m_released(m_release.get_future().share())
    {
        for (int k = 0; k < count; ++k)
            pool.start([released = m_released] { released.wait(); });
    }
    ~HeldThreads() { letGo(); }
    void letGo()
    {
        if (!m_let)
            m_release.set_value();
        m_let = true;
    }

private:
    std::promise<void> m_release;
    std::shared_future<void> m_released;
    bool m_let = false;
};

struct Calls {
    std::mutex lock;
    std::vector<int> count;
    std::set<QThread *> threads;

    explicit Calls(std::size_t n) : count(n, 0) { }
    void record(std::size_t k)
    {
        const std::lock_guard guard(lock);
        ++count[k];
        threads.insert(QThread::currentThread());
    }
};

TEST(TableWorkPool, EveryBodyRunsOnceOnTheCallerAndTheFreeThreads)
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    for (const std::size_t count : {0, 1, 2, 1000}) {
        SCOPED_TRACE(count);
        Calls calls(count);
        forEachOnFreeThreads(pool, count, [&](std::size_t k) { calls.record(k); });
        EXPECT_EQ(calls.count, std::vector<int>(count, 1));
    }

    // The first two bodies meet: the second runs on a thread of the pool while the first waits.
    std::mutex lock;
    std::condition_variable met;
    int arrived = 0;
    bool together = true;
    Calls calls(64);
    forEachOnFreeThreads(pool, 64, [&](std::size_t k) {
        calls.record(k);
        if (k >= 2)
            return;
        std::unique_lock guard(lock);
        ++arrived;
        met.notify_all();
        together = met.wait_for(guard, 5s, [&] { return arrived == 2; }) && together;
    });
    EXPECT_TRUE(together) << "no thread of the pool helped";
    EXPECT_GE(calls.threads.size(), 2u);
    EXPECT_EQ(calls.count, std::vector<int>(64, 1));
}

// Called from a thread of the pool while all its other threads are busy, the caller does all the
// work itself: nothing waits for work queued behind the busy threads.
TEST(TableWorkPool, ACallerOnABusyPoolDoesTheWorkItself)
{
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    HeldThreads held(pool, 2);
    std::promise<std::set<QThread *>> done;
    std::future<std::set<QThread *>> result = done.get_future();
    pool.start([&pool, &done] {
        Calls calls(200);
        forEachOnFreeThreads(pool, 200, [&](std::size_t k) { calls.record(k); });
        done.set_value(calls.count == std::vector<int>(200, 1) ? calls.threads : std::set<QThread *>{});
    });
    ASSERT_EQ(result.wait_for(5s), std::future_status::ready) << "the caller waited for queued work";
    EXPECT_EQ(result.get().size(), 1u);
    held.letGo();
    pool.waitForDone();
}

TEST(TableWorkPool, AFailingBodyIsThrownAgainOnceAllHaveReturned)
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    std::atomic<int> running{0};
    std::atomic<int> begun{0};
    try {
        forEachOnFreeThreads(pool, 10000, [&](std::size_t k) {
            ++running;
            ++begun;
            const auto leave = qScopeGuard([&] { --running; });
            if (k == 100)
                throw std::runtime_error("body 100");
            // The bodies after the failing one take a while, so that a thread the machine holds up
            // between the throw and its record cannot let the others run through them all.
            if (k > 100)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        ADD_FAILURE() << "nothing was thrown";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "body 100");
    }
    EXPECT_EQ(running, 0) << "a body was still running when the call returned";
    EXPECT_LT(begun, 5000) << "the bodies after the failure were not skipped";
}

// The text pool's index, built again after parts were joined, is built on the tables' pool: also
// from a thread of that pool while all its others are busy.
TEST(TableWorkPool, TheTextPoolsIndexIsBuiltFromABusyPoolsOwnThread)
{
    QThreadPool &tables = tableWorkPool();
    if (tables.maxThreadCount() < 2)
        GTEST_SKIP() << "the tables' pool has one thread";
    StringPool texts;
    StringPool part;
    constexpr int kTexts = 400000; // more than four chunks of the index's work
    for (int i = 0; i < kTexts; ++i)
        part.internUtf8(QByteArray("t") + QByteArray::number(i));
    part.seal();
    const std::uint32_t first = texts.appendSealed(std::move(part));
    (void)texts.joinAppended([](std::size_t count, const std::function<void(std::size_t)> &body) {
        for (std::size_t k = 0; k < count; ++k)
            body(k);
    });
    HeldThreads held(tables, tables.maxThreadCount() - 1);
    std::promise<std::uint32_t> done;
    std::future<std::uint32_t> id = done.get_future();
    tables.start([&] { done.set_value(texts.intern(QStringLiteral("t12345"))); });
    ASSERT_EQ(id.wait_for(5s), std::future_status::ready) << "building the index waited for queued work";
    // A part's ids count from 1 after its empty text.
    EXPECT_EQ(id.get(), first + 12345);
    held.letGo();
}

} // namespace
} // namespace qv
