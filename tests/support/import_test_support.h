#pragma once

#include "support/event_loop.h"
#include "support/print_qstring.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <gtest/gtest.h>

#include <exception>
#include <optional>

namespace qv::test {

// Runs a task to its end by spinning the event loop (tasks may finish at once or on a worker);
// rethrows its failure.
template <typename T>
T runTask(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [](QCoro::Task<T> t, std::optional<T> &out, std::exception_ptr &err,
                     bool &flag) -> QCoro::Task<void> {
        try {
            out.emplace(co_await std::move(t));
        } catch (...) {
            err = std::current_exception();
        }
        flag = true;
    };
    QCoro::Task<void> running = runner(std::move(task), result, error, done);
    EXPECT_TRUE(waitUntil([&] { return done; }, 60000)) << "task did not finish";
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void runTask(QCoro::Task<void> task)
{
    bool done = false;
    std::exception_ptr error;
    auto runner = [](QCoro::Task<void> t, std::exception_ptr &err, bool &flag) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
            err = std::current_exception();
        }
        flag = true;
    };
    QCoro::Task<void> running = runner(std::move(task), error, done);
    EXPECT_TRUE(waitUntil([&] { return done; }, 60000)) << "task did not finish";
    if (error)
        std::rethrow_exception(error);
}

} // namespace qv::test
