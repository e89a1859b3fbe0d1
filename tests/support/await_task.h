#pragma once

#include "common/run_to_completion.h"
#include "support/event_loop.h"

#include <QCoro/QCoroTask>

#include <chrono>

namespace qv::test {

// Runs the event loop until `task` finishes and returns its result or rethrows its exception;
// throws TaskTimedOut when it does not finish within `timeoutMs`.
template <typename T>
T awaitTask(QCoro::Task<T> task, int timeoutMs = 5000)
{
    return runToCompletion(std::move(task), std::chrono::milliseconds(timeoutMs));
}

} // namespace qv::test
