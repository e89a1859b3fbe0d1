/*
 * Wraps the task in a coroutine that awaits it and catches whatever it throws.
 */
#include "platform/channel/detached_task.h"

#include <QDebug>

#include <exception>
#include <utility>

namespace qv {

void runDetached(QCoro::Task<void> task)
{
    // The task is a parameter so that the coroutine frame owns it across the await.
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
