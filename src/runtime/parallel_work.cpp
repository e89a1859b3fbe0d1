#include "runtime/parallel_work.h"

#include "runtime/run_context.h"

#include <QCoro/QCoroFuture>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace qv {

namespace {

// The pieces of one forEachPiece() call, shared by the threads that take them.
struct PieceJob {
    std::size_t count = 0;
    const std::function<void(std::size_t)> *piece = nullptr;
    const CancelToken *cancel = nullptr;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure; // set once, by the piece that set `failed`
    std::mutex mutex;
    std::condition_variable allDone;
    std::size_t finished = 0; // under `mutex`

    // Takes pieces until none is left; true when this thread finished the last one.
    void work()
    {
        std::size_t ran = 0;
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            ++ran;
            if (failed.load(std::memory_order_relaxed) || (cancel && cancel->isCancelled()))
                continue;
            try {
                (*piece)(i);
            } catch (...) {
                if (!failed.exchange(true))
                    failure = std::current_exception();
            }
        }
        if (ran == 0)
            return;
        std::lock_guard lock(mutex);
        finished += ran;
        if (finished == count)
            allDone.notify_all();
    }
};

// Helpers of forEachPiece(); apart from the global pool, which runs whole stages (offThread) and
// file reads, so that a stage's helpers never queue behind them.
QThreadPool &enginePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

} // namespace

ParallelSettings &parallelSettings()
{
    static ParallelSettings settings;
    return settings;
}

int parallelThreads()
{
    const int threads = parallelSettings().threads;
    return threads > 0 ? threads : std::max(1, QThread::idealThreadCount());
}

bool worthSplitting(std::size_t rows)
{
    return rows >= parallelSettings().minRows && parallelThreads() > 1;
}

void forEachPiece(std::size_t count, const std::function<void(std::size_t)> &piece, const CancelToken *cancel)
{
    if (count == 0)
        return;
    auto job = std::make_shared<PieceJob>();
    job->count = count;
    job->piece = &piece;
    job->cancel = cancel;
    const std::size_t helpers = std::min<std::size_t>(std::size_t(parallelThreads() - 1), count - 1);
    // The helpers share the job: one that starts after every piece was taken finds none and ends.
    for (std::size_t h = 0; h < helpers; ++h)
        enginePool().start([job] { job->work(); });
    job->work();
    std::unique_lock lock(job->mutex);
    job->allDone.wait(lock, [&job] { return job->finished == job->count; });
    if (job->failure)
        std::rethrow_exception(job->failure);
}

ColumnPieceRunner columnPieceRunner()
{
    return
        [](std::size_t count, const std::function<void(std::size_t)> &piece) { forEachPiece(count, piece, nullptr); };
}

RowRanges rowRanges(std::size_t rows)
{
    if (rows == 0)
        return RowRanges{};
    if (!worthSplitting(rows))
        return RowRanges{rows, rows};
    // Eight ranges a thread even out threads that run slower; at most 64K rows, so that a range
    // ends within milliseconds of a cancel.
    std::size_t step = rows / (std::size_t(parallelThreads()) * 8);
    step = std::clamp<std::size_t>(step, std::min<std::size_t>(4096, parallelSettings().minRows), 65536);
    step = (step + 63) / 64 * 64;
    return RowRanges{rows, step};
}

void forEachRange(std::size_t rows, const std::function<void(std::size_t, std::size_t)> &range,
                  const CancelToken *cancel)
{
    const RowRanges ranges = rowRanges(rows);
    if (ranges.count() == 1) {
        range(0, rows);
        return;
    }
    forEachPiece(
        ranges.count(), [&](std::size_t i) { range(ranges.begin(i), ranges.end(i)); }, cancel);
}

QCoro::Task<void> offThread(RunContext &context, std::size_t rows, std::function<void()> work)
{
    if (!worthSplitting(rows)) {
        work();
        context.throwIfCancelled();
        co_return;
    }
    // The outcome travels beside the future: QtConcurrent would turn most exceptions into its own.
    auto failure = std::make_shared<std::exception_ptr>();
    const QFuture<void> future = QtConcurrent::run([failure, work = std::move(work)] {
        try {
            work();
        } catch (...) {
            *failure = std::current_exception();
        }
    });
    co_await future;
    if (*failure)
        std::rethrow_exception(*failure);
    context.throwIfCancelled();
}

} // namespace qv
