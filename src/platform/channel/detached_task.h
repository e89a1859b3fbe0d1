#pragma once

#include <QCoro/QCoroTask>

namespace qv {

// Runs a task that nobody awaits. Its failure is printed to standard output and goes no further:
// an exception must never reach Qt's event loop.
void runDetached(QCoro::Task<void> task);

} // namespace qv
