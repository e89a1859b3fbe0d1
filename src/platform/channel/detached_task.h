#pragma once

#include <QCoro/QCoroTask>
#include <QDebug>

#include <exception>
#include <utility>

namespace qv {

// Runs a task that nobody awaits. Its failure is printed to standard output and goes no further:
// an exception must never reach Qt's event loop.
inline void runDetached(QCoro::Task<void> task)
{
    [](QCoro::Task<void> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            qInfo().noquote() << "background task failed:" << e.what();
        } catch (...) {
            qInfo().noquote() << "background task failed";
        }
    }(std::move(task));
}

} // namespace qv
