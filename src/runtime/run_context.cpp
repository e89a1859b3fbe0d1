#include "runtime/run_context.h"

#include <QCoro/QCoroTimer>

#include <chrono>

namespace qv {

QCoro::Task<void> RunContext::yieldNow()
{
    throwIfCancelled();
    // A zero-length timer fires after the events already queued, so input and painting get through.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    m_slice.restart();
    throwIfCancelled();
}

QCoro::Task<void> RunContext::checkpoint()
{
    if (sliceOver())
        co_await yieldNow();
}

} // namespace qv
