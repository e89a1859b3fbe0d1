#pragma once

// For the developer tool, the benchmarks and the tests only: product code never spins an event loop
// of its own (it awaits).

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <climits>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace qv {

// Thrown by runToCompletion when the task has not finished within its time.
class TaskTimedOut : public std::runtime_error {
public:
    explicit TaskTimedOut(std::chrono::milliseconds limit)
        : std::runtime_error("the task did not finish within " + std::to_string(limit.count()) + " ms")
    { }
};

// For a task whose length is the user's to choose, such as a run over a file of any size.
inline constexpr std::chrono::milliseconds kNoTimeLimit = std::chrono::milliseconds::max();

namespace detail {

// Shared with the collecting coroutine, which may outlive the caller after a time-out.
template <typename T>
struct TaskOutcome {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
};

template <typename T>
QCoro::Task<void> collectOutcome(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

} // namespace detail

// Runs this thread's event loop until `task` finishes, then gives its result or rethrows its failure.
// Throws TaskTimedOut once `timeLimit` has passed first; the task then stays suspended where it was
// and must not be resumed (the objects it refers to are the caller's), so the caller gives up.
template <typename T>
T runToCompletion(QCoro::Task<T> task, std::chrono::milliseconds timeLimit)
{
    auto outcome = std::make_shared<detail::TaskOutcome<T>>();
    QCoro::Task<void> collecting = detail::collectOutcome(std::move(task), outcome);
    const bool limited = timeLimit != kNoTimeLimit;
    const QDeadlineTimer deadline = limited ? QDeadlineTimer(timeLimit) : QDeadlineTimer(QDeadlineTimer::Forever);
    // The loop sleeps until an event comes; this timer's comes at the deadline at the latest (it is
    // started again should it fire a little early).
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    while (!outcome->done) {
        if (deadline.hasExpired())
            throw TaskTimedOut(timeLimit);
        if (limited && !wake.isActive())
            wake.start(int(std::clamp<qint64>(deadline.remainingTime(), 1, INT_MAX)));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

} // namespace qv
