/*
 * Keeps a long coroutine responsive: loops poll a shared cancel flag and a slice timer, and
 * suspend or throw accordingly.
 */
#include "runtime/run_context.h"

#include <QCoro/QCoroTimer>

#include <chrono>

namespace qv {

CancelToken::CancelToken() : m_flag(std::make_shared<std::atomic_bool>(false)) { }

void CancelToken::cancel() const
{
    m_flag->store(true, std::memory_order_relaxed);
}

bool CancelToken::isCancelled() const
{
    return m_flag->load(std::memory_order_relaxed);
}

RunContext::RunContext(QObject *view, CancelToken cancel, int sliceMilliseconds)
    : m_view(view), m_cancel(std::move(cancel)), m_sliceMs(sliceMilliseconds)
{
    m_slice.start();
}

void RunContext::throwIfCancelled() const
{
    if (m_cancel.isCancelled())
        throw RunCancelled();
}

bool RunContext::sliceOver() const
{
    // A cancel ends the slice early, so checkpoint() goes straight to yieldNow(), which throws.
    return m_cancel.isCancelled() || m_slice.elapsed() >= m_sliceMs;
}

QCoro::Task<void> RunContext::yieldNow()
{
    throwIfCancelled();
    // A zero-length timer fires after the events already queued, so input and painting get through.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // Restarted only after the wait, so time spent on other events is not charged to the new
    // slice.
    m_slice.restart();
    // An event handled during the wait may have set the flag.
    throwIfCancelled();
}

QCoro::Task<void> RunContext::checkpoint()
{
    if (sliceOver())
        co_await yieldNow();
}

} // namespace qv
