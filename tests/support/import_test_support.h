#pragma once

#include "support/await_task.h"
#include "support/print_qstring.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <gtest/gtest.h>

namespace qv::test {

// Runs an import task to its end (tasks may finish at once or on a worker); rethrows its failure.
template <typename T>
T runTask(QCoro::Task<T> task)
{
    return awaitTask(std::move(task), 60000);
}

} // namespace qv::test
